// Drawing part of a frame over the pixels of the last one: the redraw clip
// that every clear and draw of the back buffer keeps to, the screen box of a
// run of draws, the serial of back-buffer writes, and the check target that
// tests compare a clipped frame with.
#include "platform/d3d9/D3D9Internal.h"
#include "platform/d3d9/D3D9Pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Rasterised pixels may reach past the vertices' extent (wide lines, the
// rounding of pixel centres, the half-pixel shift of screen vertices).
constexpr int32_t BOX_MARGIN = 2;

// Vectors are rows here, so a comes first in the chain. The product is written while both inputs
// are still being read, so out must be neither a nor b.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX& out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] =
                a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
}

// Corners that a call of count primitives walks through: 4 triangles take 12 as a list but 6 as a
// strip or fan. A count of 0 still gives 1 or 2 for strips and fans, and 0 only for the lists.
uint32_t VerticesOf(uint32_t type, uint32_t count)
{
    switch (type)
    {
    case D3DPT_POINTLIST:
        return count;
    case D3DPT_LINELIST:
        return count * 2;
    case D3DPT_LINESTRIP:
        return count + 1;
    case D3DPT_TRIANGLELIST:
        return count * 3;
    default: // strips and fans
        return count + 2;
    }
}

// Shared edges count as inside, so a box is inside itself.
bool Inside(const D3DRECT& outer, const D3DRECT& inner)
{
    return inner.x1 >= outer.x1 && inner.y1 >= outer.y1 && inner.x2 <= outer.x2 && inner.y2 <= outer.y2;
}
} // namespace

// Replaces the clip with the given boxes, cut to the back buffer. Null or a count of 0 turns
// clipping off, and so does a count above MAX_CLIP_BOXES, since dropping the excess boxes would
// leave their pixels stale.
void IDirect3DDevice9::SetRedrawClip(const D3DRECT* boxes, uint32_t count)
{
    // Draws still waiting in the batch were made under the old clip and have to go out before it
    // changes.
    FlushBatch();
    m_clipCount = 0;
    if (!boxes)
        count = 0;
    // Set from the count given, not from the boxes kept. If every box turns out empty, the clip
    // stays on with no boxes and draws reach nothing, rather than the whole target.
    m_clipOn = count > 0;
    for (uint32_t i = 0; i < count && m_clipCount < MAX_CLIP_BOXES; ++i)
    {
        // With an 800x600 back buffer, {-10, 590, 50, 700} becomes {0, 590, 50, 600}; a box wholly
        // outside ends up empty or inverted and is dropped.
        D3DRECT box = boxes[i];
        box.x1 = std::max(box.x1, 0);
        box.y1 = std::max(box.y1, 0);
        box.x2 = std::min<int32_t>(box.x2, int32_t(m_params.BackBufferWidth));
        box.y2 = std::min<int32_t>(box.y2, int32_t(m_params.BackBufferHeight));
        if (box.x2 > box.x1 && box.y2 > box.y1)
            m_clip[m_clipCount++] = box;
    }
    // More boxes than the clip holds: the whole target.
    if (count > MAX_CLIP_BOXES)
        m_clipOn = false;
}

// Starts collecting the box of the draws and clears that follow. The flush comes first so that
// draws batched earlier are not counted in it.
void IDirect3DDevice9::BeginDrawBox()
{
    FlushBatch();
    m_boxing = true;
    m_drawBox = D3DRECT{0, 0, 0, 0};
}

// The flush must come before m_boxing is cleared, because RunDraw adds a draw to the box only
// while it is set. The result is all zeros when nothing was drawn.
D3DRECT IDirect3DDevice9::EndDrawBox()
{
    FlushBatch();
    m_boxing = false;
    return m_drawBox;
}

// An empty box changes nothing, and an empty target is replaced instead of merged. Otherwise {0,
// 0, 0, 0} joined with {100, 50, 200, 80} would stretch back to the corner of the screen.
void IDirect3DDevice9::GrowBox(D3DRECT& into, const D3DRECT& box)
{
    if (box.x2 <= box.x1 || box.y2 <= box.y1)
        return;
    if (into.x2 <= into.x1 || into.y2 <= into.y1)
        into = box;
    else
        into = D3DRECT{std::min(into.x1, box.x1), std::min(into.y1, box.y1), std::max(into.x2, box.x2),
                       std::max(into.y2, box.y2)};
}

void IDirect3DDevice9::AddToDrawBox(const D3DRECT& box)
{
    GrowBox(m_drawBox, box);
}

// Whether a draw with the present states can make a stencil of 0 other than
// 0: keeping it, zeroing it or decrementing it with saturation cannot, nor
// replacing it by a reference the write mask takes to 0.
bool IDirect3DDevice9::DrawRaisesStencil() const
{
    const uint32_t* states = m_renderStates;
    const uint32_t mask = states[D3DRS_STENCILWRITEMASK] & 0xFF;
    if (!states[D3DRS_STENCILENABLE] || mask == 0)
        return false;
    // Which of the three outcomes the pixels will meet is not worked out, so one raising operation
    // is enough for a yes. Plain decrement counts as raising because it wraps 0 round to the top
    // value.
    for (D3DRENDERSTATETYPE op : {D3DRS_STENCILPASS, D3DRS_STENCILZFAIL, D3DRS_STENCILFAIL})
    {
        // With a write mask of 0x0F a reference of 0x10 stores 0 and does not raise, while 0x11
        // stores 1 and does.
        const uint32_t how = states[op];
        if (how == D3DSTENCILOP_REPLACE ? (states[D3DRS_STENCILREF] & mask) != 0
                                        : how != D3DSTENCILOP_KEEP && how != D3DSTENCILOP_ZERO &&
                                              how != D3DSTENCILOP_DECRSAT)
            return true;
    }
    return false;
}

// Back-buffer box, top-left origin with exclusive right and bottom edges, that bounds what the
// call can touch. RunDraw skips clip boxes on the strength of it, so it may be too large but must
// not be too small: wherever the extent can't be worked out the whole target is returned.
D3DRECT IDirect3DDevice9::DrawCallBox(const D3D9DrawCall& call) const
{
    const D3DRECT full{0, 0, int32_t(m_params.BackBufferWidth), int32_t(m_params.BackBufferHeight)};
    const uint32_t position = m_fvf & D3DFVF_POSITION_MASK;
    // Shaders can move vertices anywhere, a declaration may lay them out in another way, and a
    // point covers an area its vertex does not tell.
    if (m_vertexShader || m_declaration || (position != D3DFVF_XYZRHW && position != D3DFVF_XYZ) ||
        call.primitive == D3DPT_POINTLIST)
        return full;

    const uint32_t corners = VerticesOf(call.primitive, call.primitiveCount);
    D3D9CallVertices vertices;
    if (!D3D9FindCallVertices(call, corners, m_streams[0], m_streamOffsets[0], m_streamStrides[0], m_indices,
                              &vertices))
        return full;

    D3DMATRIX m{};
    if (position == D3DFVF_XYZ)
    {
        D3DMATRIX world, view, projection, worldView;
        if (!m_pipeline || FAILED(m_pipeline->GetTransform(D3DTS_WORLD, &world)) ||
            FAILED(m_pipeline->GetTransform(D3DTS_VIEW, &view)) ||
            FAILED(m_pipeline->GetTransform(D3DTS_PROJECTION, &projection)))
            return full;
        // Row vectors pass through world, then view, then projection. Pre-transformed vertices
        // skip this and never read m.
        Multiply(world, view, worldView);
        Multiply(worldView, projection, m);
    }
    auto positionAt = [&](uint32_t i, float p[3])
    {
        uint32_t vertex = 0;
        return vertices.Corner(i, &vertex, p);
    };
    // Inverted extents, so that the first point added sets both ends.
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    if (position == D3DFVF_XYZ && call.primitive == D3DPT_TRIANGLELIST)
    {
        // Each triangle cut to the part in front of the eye, whose corners
        // and cuts bound it on the screen; one wholly behind reaches nothing.
        constexpr float NEAR_W = 1e-4f;
        // Gives clip-space x, y and w. Depth is left out because only the screen extent matters,
        // so out[2] holds w, from the matrix's last column.
        auto clipped = [&](uint32_t i, float out[3])
        {
            float p[3];
            if (!positionAt(i, p))
                return false;
            out[0] = p[0] * m.m[0][0] + p[1] * m.m[1][0] + p[2] * m.m[2][0] + m.m[3][0];
            out[1] = p[0] * m.m[0][1] + p[1] * m.m[1][1] + p[2] * m.m[2][1] + m.m[3][1];
            out[2] = p[0] * m.m[0][3] + p[1] * m.m[1][3] + p[2] * m.m[2][3] + m.m[3][3];
            return true;
        };
        // A point far off the screen stands at a bound past it on its side.
        auto add = [&](float cx, float cy, float w)
        {
            // In a viewport at 0, 0 of 800x600, cx / w = 0.5 lands at x = 600 and cy / w = 0.5 at
            // y = 150, as clip-space y points up and screen y down.
            const float x = float(m_viewport.X) + (cx / w + 1.0f) * 0.5f * float(m_viewport.Width);
            const float y = float(m_viewport.Y) + (1.0f - cy / w) * 0.5f * float(m_viewport.Height);
            if (std::isnan(x) || std::isnan(y))
                return false;
            // The bound also keeps the later conversion to int32_t in range.
            minX = std::min(minX, std::clamp(x, -1e6f, 1e6f));
            maxX = std::max(maxX, std::clamp(x, -1e6f, 1e6f));
            minY = std::min(minY, std::clamp(y, -1e6f, 1e6f));
            maxY = std::max(maxY, std::clamp(y, -1e6f, 1e6f));
            return true;
        };
        bool reached = false;
        for (uint32_t t = 0; t + 3 <= corners; t += 3)
        {
            float c[3][3];
            for (uint32_t k = 0; k < 3; ++k)
                if (!clipped(t + k, c[k]))
                    return full;
            // Walks the three edges. Each corner in front is added once, as the start of its edge,
            // and each edge that crosses NEAR_W adds its cut.
            for (uint32_t k = 0; k < 3; ++k)
            {
                const float* a = c[k];
                const float* b = c[(k + 1) % 3];
                const bool aFront = a[2] > NEAR_W, bFront = b[2] > NEAR_W;
                if (aFront)
                    reached = true;
                if (aFront && !add(a[0], a[1], a[2]))
                    return full;
                if (aFront != bFront)
                {
                    // One end is above NEAR_W and the other is not, so the divisor is not 0. From
                    // w = 2 to w = -2, s is just under 0.5.
                    const float s = (NEAR_W - a[2]) / (b[2] - a[2]);
                    if (!add(a[0] + (b[0] - a[0]) * s, a[1] + (b[1] - a[1]) * s, NEAR_W))
                        return full;
                }
            }
            // A w that is not a number is neither in front nor behind.
            if (std::isnan(c[0][2]) || std::isnan(c[1][2]) || std::isnan(c[2][2]))
                return full;
        }
        if (!reached)
            return D3DRECT{0, 0, 0, 0};
    }
    else
        for (uint32_t i = 0; i < corners; ++i)
        {
            float p[3];
            if (!positionAt(i, p))
                return full;
            float x = p[0], y = p[1];
            if (position == D3DFVF_XYZ)
            {
                // Strips, fans and lines are not cut as triangle lists are; a single corner behind
                // the eye gives the whole target.
                const float w = p[0] * m.m[0][3] + p[1] * m.m[1][3] + p[2] * m.m[2][3] + m.m[3][3];
                // Behind the eye the projection has no bound on the screen.
                if (!(w > 1e-4f))
                    return full;
                const float cx = p[0] * m.m[0][0] + p[1] * m.m[1][0] + p[2] * m.m[2][0] + m.m[3][0];
                const float cy = p[0] * m.m[0][1] + p[1] * m.m[1][1] + p[2] * m.m[2][1] + m.m[3][1];
                x = float(m_viewport.X) + (cx / w + 1.0f) * 0.5f * float(m_viewport.Width);
                y = float(m_viewport.Y) + (1.0f - cy / w) * 0.5f * float(m_viewport.Height);
            }
            // Values this large would not survive the conversion to int32_t below, so they widen
            // the box to the whole target.
            if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e6f || std::fabs(y) > 1e6f)
                return full;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    // With no corners the extents are still inverted at 1e30, which must not be converted to
    // integers.
    if (corners == 0)
        return D3DRECT{0, 0, 0, 0};
    // Nothing reaches past the viewport.
    const int32_t vx1 = int32_t(m_viewport.X), vy1 = int32_t(m_viewport.Y);
    const int32_t vx2 = vx1 + int32_t(m_viewport.Width), vy2 = vy1 + int32_t(m_viewport.Height);
    // Rounded outwards and then widened: x from 10.4 to 20.2 gives 8 to 23 before the viewport and
    // target cut it.
    D3DRECT box{std::max(int32_t(std::floor(minX)) - BOX_MARGIN, std::max(vx1, full.x1)),
                std::max(int32_t(std::floor(minY)) - BOX_MARGIN, std::max(vy1, full.y1)),
                std::min(int32_t(std::ceil(maxX)) + BOX_MARGIN, std::min(vx2, full.x2)),
                std::min(int32_t(std::ceil(maxY)) + BOX_MARGIN, std::min(vy2, full.y2))};
    if (box.x2 <= box.x1 || box.y2 <= box.y1)
        box = D3DRECT{0, 0, 0, 0};
    return box;
}

// Sends one draw to the back buffer, once per clip box it can reach when the clip is on. The draw
// box, stencil box and check target are served first and ignore the clip, so they describe the
// full frame.
HRESULT IDirect3DDevice9::RunDraw(const D3D9DrawInputs& in, const D3D9DrawCall& call)
{
    // Counts even when the clip then drops the draw.
    ++m_targetSerial;
    if (m_boxing)
        AddToDrawBox(DrawCallBox(call));
    if (DrawRaisesStencil())
        GrowBox(m_stencilBox, DrawCallBox(call));
    if (m_checkFbo)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, m_checkFbo);
        m_pipeline->Draw(in, call);
        glBindFramebuffer(GL_FRAMEBUFFER, m_backFbo);
    }
    if (!m_clipOn)
        return m_pipeline->Draw(in, call);
    // Each box of the clip that the draw can reach in turn; a draw that
    // reaches none is not sent at all.
    const D3DRECT box = DrawCallBox(call);
    const GLint targetH = GLint(m_params.BackBufferHeight);
    // Stays D3D_OK when no box is reached; otherwise the last pass decides.
    HRESULT result = D3D_OK;
    glEnable(GL_SCISSOR_TEST);
    for (uint32_t i = 0; i < m_clipCount; ++i)
    {
        const D3DRECT& clip = m_clip[i];
        // The all-zero box of an empty draw is skipped here for every clip box, since their left
        // edges are at least 0.
        if (box.x2 <= clip.x1 || box.x1 >= clip.x2 || box.y2 <= clip.y1 || box.y1 >= clip.y2)
            continue;
        // GL counts rows from the bottom: on a 600-row target, a clip from y = 20 to 70 starts at
        // 530 and is 50 high.
        glScissor(clip.x1, targetH - clip.y2, clip.x2 - clip.x1, clip.y2 - clip.y1);
        result = m_pipeline->Draw(in, call);
        // The whole draw is now on the target. Going on to a box that overlaps this one would
        // blend the same pixels again.
        if (Inside(clip, box))
            break;
    }
    // The unclipped draws above set no scissor of their own and would be cut by the last box if
    // the test stayed on.
    glDisable(GL_SCISSOR_TEST);
    return result;
}

// Clears one box given in top-left coordinates. Only the scissor rectangle is set here: the caller
// must have enabled the scissor test and set the clear values, or glClear would cover more than
// the box.
void IDirect3DDevice9::ClearBox(uint32_t mask, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    ++m_targetSerial;
    const GLint targetH = GLint(m_params.BackBufferHeight);
    if (m_boxing)
        AddToDrawBox(D3DRECT{x1, y1, x2, y2});
    if (m_checkFbo)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, m_checkFbo);
        glScissor(x1, targetH - y2, x2 - x1, y2 - y1);
        glClear(mask);
        glBindFramebuffer(GL_FRAMEBUFFER, m_backFbo);
    }
    if (!m_clipOn)
    {
        glScissor(x1, targetH - y2, x2 - x1, y2 - y1);
        glClear(mask);
        return;
    }
    for (uint32_t i = 0; i < m_clipCount; ++i)
    {
        const D3DRECT& clip = m_clip[i];
        // A clear of {50, 80, 200, 200} under a clip box {0, 0, 100, 100} is reduced to {50, 80,
        // 100, 100}.
        const int32_t l = std::max<int32_t>(clip.x1, x1), t = std::max<int32_t>(clip.y1, y1);
        const int32_t r = std::min<int32_t>(clip.x2, x2), b = std::min<int32_t>(clip.y2, y2);
        if (r <= l || b <= t)
            continue;
        glScissor(l, targetH - b, r - l, b - t);
        glClear(mask);
    }
}

// The wish is stored before the context is tried, so it is kept even if MakeCurrent fails. Batched
// draws go out before the copy of the back buffer is taken, and freeing first lets a repeated call
// start afresh without leaking the old target.
void IDirect3DDevice9::SetRedrawCheck(bool on)
{
    m_checkWanted = on;
    if (!MakeCurrent())
        return;
    FlushBatch();
    FreeCheckTarget();
    if (on)
        MakeCheckTarget();
}

// Needs a current context and no existing check target, whose GL names would be overwritten here.
void IDirect3DDevice9::MakeCheckTarget()
{
    const GLsizei w = GLsizei(m_params.BackBufferWidth), h = GLsizei(m_params.BackBufferHeight);
    glGenFramebuffers(1, &m_checkFbo);
    glGenRenderbuffers(1, &m_checkColour);
    glGenRenderbuffers(1, &m_checkDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, m_checkColour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, m_checkDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, m_checkFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_checkColour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_checkDepth);
    // It starts as the back buffer is.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_checkFbo);
    // A blit obeys the scissor test, which could leave part of the copy unwritten.
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, m_backFbo);
}

// Fills argb with width x height pixels, top row first and without gaps. The size must equal the
// back buffer's exactly.
HRESULT IDirect3DDevice9::ReadRedrawCheck(uint32_t* argb, uint32_t width, uint32_t height)
{
    if (!m_checkFbo || !argb || width != m_params.BackBufferWidth || height != m_params.BackBufferHeight ||
        !MakeCurrent())
        return D3DERR_INVALIDCALL;
    FlushBatch();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_checkFbo);
    // Rows are read one at a time to turn the picture over: with 600 rows, y = 0 reads GL row 599.
    // The format and type together give 0xAARRGGBB words.
    for (uint32_t y = 0; y < height; ++y)
        glReadPixels(0, GLint(height - 1 - y), GLsizei(width), 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     argb + size_t(y) * width);
    glBindFramebuffer(GL_FRAMEBUFFER, m_backFbo);
    return D3D_OK;
}

// Needs a current context when a target exists. GL ignores the name 0, so one missing renderbuffer
// does no harm.
void IDirect3DDevice9::FreeCheckTarget()
{
    if (m_checkFbo)
        glDeleteFramebuffers(1, &m_checkFbo);
    const GLuint buffers[2] = {m_checkColour, m_checkDepth};
    if (m_checkColour || m_checkDepth)
        glDeleteRenderbuffers(2, buffers);
    // Zero names make a second call harmless and stop RunDraw and ClearBox from drawing to the
    // check target.
    m_checkFbo = m_checkColour = m_checkDepth = 0;
}
