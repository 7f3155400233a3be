#pragma once
// Instances drawn after the order table.

class CLateRenderer
{
public:
    CLateRenderer();
    ~CLateRenderer();
    CLateRenderer(const CLateRenderer&) = delete;
    CLateRenderer& operator=(const CLateRenderer&) = delete;
};
