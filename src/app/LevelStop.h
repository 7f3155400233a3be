#pragma once
// Takes a running level down; harmless when no level is loaded.

void levelShutDown();
