#pragma once
// The demo level script's cut-scenes.

// The opening cut-scene, loaded once the level's world is: it plays as the
// level starts.
void DemoLoadMovies();
