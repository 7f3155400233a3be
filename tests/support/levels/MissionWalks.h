#pragma once
// Each mission's walk to its end: played by the walker on the mission's
// level from its start (CLevelWalker::Start, or the campaign entering the
// level) until the mission is completed and its success screen shows. Each
// is defined beside its mission's own walker tests; the campaign walk plays
// them in a row.

void WalkTarvel01ToItsEnd();
void WalkTarvel02ToItsEnd();
