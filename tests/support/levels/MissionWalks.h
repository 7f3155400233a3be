#pragma once
// Each mission's walk to its end: played by the walker on the mission's
// level from its start (CLevelWalker::Start, or the campaign entering the
// level) until the mission is completed and its success screen shows. Each
// is defined beside its mission's own walker tests; the campaign walk plays
// them in a row.

void WalkTarvel01ToItsEnd();
void WalkTarvel02ToItsEnd();
void WalkTarvel03ToItsEnd();
void WalkTarvel04ToItsEnd();
void WalkTarvel05ToItsEnd();
void WalkTarvel06ToItsEnd();
void WalkTarvel07ToItsEnd();
void WalkTarvel08ToItsEnd();
void WalkTarvel09ToItsEnd();
