#pragma once
// The test of a table case that says in words what it is, named for them:
// "a hit closes the raised window" names the test
// a_hit_closes_the_raised_window.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

template <class Case> std::string TableCaseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}
