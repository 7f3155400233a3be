/*
 * Keeps the sound sources in a height-balanced binary tree keyed by sample id. An insert walks
 * down to an empty place, then rebalances each node on the way back up, so a lookup takes few
 * steps. Since any insert may change the root, the caller must store the returned pointer.
 */
#include "sound/WaveDataSource.h"

#include "sound/PsAdpcmDecoder.h"

#include "Tessaro3/Base/MemoryTracker.h"

CWaveDataSource::~CWaveDataSource()
{
    TrackedDelete("CWaveDataSource::~CWaveDataSource", left);
    TrackedDelete("CWaveDataSource::~CWaveDataSource", right);
}

// Callers divide and multiply by this; the readers take 0 to mean the codec is not ADPCM and
// refuse to decode.
uint32_t AdpcmPcmBytesPerBlock(uint32_t codec)
{
    if (codec == WAVE_CODEC_ADPCM4)
        return ADPCM_SAMPLES_4BIT * 2;
    if (codec == WAVE_CODEC_ADPCM8)
        return ADPCM_SAMPLES_8BIT * 2;
    return 0;
}

namespace
{
int32_t Height(const CWaveDataSource* node)
{
    return node ? node->height : 0;
}

void Refresh(CWaveDataSource* node)
{
    int32_t l = Height(node->left);
    int32_t r = Height(node->right);
    node->height = (l > r ? l : r) + 1;
}

CWaveDataSource* RotateRight(CWaveDataSource* node)
{
    CWaveDataSource* top = node->left;
    node->left = top->right;
    top->right = node;
    // The old top now hangs below the new one, so its height must be refreshed first.
    Refresh(node);
    Refresh(top);
    return top;
}

CWaveDataSource* RotateLeft(CWaveDataSource* node)
{
    CWaveDataSource* top = node->right;
    node->right = top->left;
    top->left = node;
    Refresh(node);
    Refresh(top);
    return top;
}

CWaveDataSource* Balance(CWaveDataSource* node)
{
    Refresh(node);
    int32_t lean = Height(node->left) - Height(node->right);
    if (lean >= 2)
    {
        // A child leaning the other way needs its own rotation first. Inserting 30, 10, 20 gives
        // 30 a lean of 2, with 20 right of 10; 10 turns left, 30 turns right and 20 ends on top.
        if (Height(node->left->right) > Height(node->left->left))
            node->left = RotateLeft(node->left);
        return RotateRight(node);
    }
    if (lean <= -2)
    {
        if (Height(node->right->left) > Height(node->right->right))
            node->right = RotateRight(node->right);
        return RotateLeft(node);
    }
    return node;
}
} // namespace

CWaveDataSource* SampleTreeInsert(CWaveDataSource* root, CWaveDataSource* node)
{
    if (!root)
    {
        node->left = node->right = nullptr;
        node->height = 1;
        return node;
    }
    if (node->sampleId < root->sampleId)
        root->left = SampleTreeInsert(root->left, node);
    else
        root->right = SampleTreeInsert(root->right, node);
    return Balance(root);
}

CWaveDataSource* SampleTreeFind(CWaveDataSource* root, uint32_t sampleId)
{
    while (root)
    {
        if (sampleId == root->sampleId)
            return root;
        root = sampleId < root->sampleId ? root->left : root->right;
    }
    return nullptr;
}
