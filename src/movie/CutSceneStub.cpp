// Stand-in for the cut-scene side: no movies.

#include "movie/EMovieManager.h"

CEMovieManager::CEMovieManager() = default;
CEMovieManager::~CEMovieManager() = default;
