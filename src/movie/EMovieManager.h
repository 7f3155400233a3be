#pragma once
// The cut-scene movie manager of a stage.

class CEMovieManager
{
public:
    CEMovieManager();
    ~CEMovieManager();
    CEMovieManager(const CEMovieManager&) = delete;
    CEMovieManager& operator=(const CEMovieManager&) = delete;
};
