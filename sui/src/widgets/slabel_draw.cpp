// Building a label's glyph batches and drawing them.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "clib/memory/memory_manager.h"
#include "engine/shaders/gl_program.h"
#include "engine/shaders/gl_state_cache.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_batch.h"
#include "sui/core/scissor.h"
#include "sui/widgets/slabel.h"

namespace sui {

namespace {

// The glyph's quad moved by (dx, dy), in one colour. Its two triangles are
// (top-left, bottom-left, top-right) and (bottom-left, top-right,
// bottom-right): engine::QuadSplit::List.
engine::V3F_C4B_T2F_Quad quad_of(const font_render_data& glyph, float dx, float dy, const unsigned char colors[4][4]) {
    engine::V3F_C4B_T2F_Quad quad;
    engine::V3F_C4B_T2F* corners[4] = {&quad.tl, &quad.bl, &quad.tr, &quad.br};
    for (int corner = 0; corner < 4; ++corner) {
        engine::V3F_C4B_T2F& v = *corners[corner];
        v.vertices = engine::Vertex3F{glyph.pos[corner * 2] + dx, glyph.pos[corner * 2 + 1] + dy, 0.0f};
        v.colors = engine::Color4B{colors[corner][0], colors[corner][1], colors[corner][2], colors[corner][3]};
        v.texCoords = engine::Tex2F{glyph.uv[corner * 2], glyph.uv[corner * 2 + 1]};
    }
    return quad;
}

}  // namespace

// The quad buffer comes from the memory manager and goes back to it.
void slabel::release_draw_items() {
    if (quads_) clib::memory_manager::get_mutable_instance().free(quads_);
    quads_ = nullptr;
    draw_items_.clear();
}

void slabel::update_draw_item() {
    release_draw_items();
    if (render_lst_.empty()) return;
    // The outline is drawn only when the border colour's alpha, after the draw alpha, is not zero.
    const bool outline = border_vertex_colors_[0][3] != 0;
    // With an outline, each glyph gets four border copies, shifted by border_weight_ each way
    // along x and along y, and then its fill.
    const std::uint32_t per_glyph = outline ? 5 : 1;
    // Groups by atlas, in order of first appearance; the group of every
    // glyph, found by hashing its atlas.
    std::unordered_map<const font_texture*, std::uint32_t> group_of;
    // Reserved for the case where every glyph has a different atlas.
    group_of.reserve(render_lst_.size());
    std::vector<std::uint32_t> glyph_group(render_lst_.size());
    for (std::size_t i = 0; i < render_lst_.size(); ++i) {
        // Glyphs on atlases A, B, A make groups A then B and glyph_group 0, 1, 0; without an
        // outline, A counts 2 quads and B counts 1.
        const auto found = group_of.emplace(render_lst_[i].texture, static_cast<std::uint32_t>(draw_items_.size()));
        if (found.second) {
            draw_items_.emplace_back();
            draw_items_.back().texture = render_lst_[i].texture;
        }
        glyph_group[i] = found.first->second;
        draw_items_[glyph_group[i]].quads += per_glyph;
    }
    std::uint32_t total = 0;
    // Each group's first quad follows the quads of the groups before it: A starts at 0 and B at 2.
    for (draw_item& item : draw_items_) {
        item.first = total;
        total += item.quads;
    }
    quads_ = static_cast<engine::V3F_C4B_T2F_Quad*>(
        clib::memory_manager::get_mutable_instance().allocate(std::size_t(total) * sizeof(engine::V3F_C4B_T2F_Quad)));
    if (!quads_) {  // out of memory: draw nothing
        draw_items_.clear();
        return;
    }
    const float w = border_weight_;
    for (std::size_t i = 0; i < render_lst_.size(); ++i) {
        const font_render_data& glyph = render_lst_[i];
        draw_item& item = draw_items_[glyph_group[i]];
        // The quads of one atlas are contiguous, so each group is one run in the buffer.
        engine::V3F_C4B_T2F_Quad* out = quads_ + item.first + item.fill;
        // The border copies go before the fill, so the fill is drawn over them.
        if (outline) {
            *out++ = quad_of(glyph, -w, 0.0f, border_vertex_colors_);
            *out++ = quad_of(glyph, w, 0.0f, border_vertex_colors_);
            *out++ = quad_of(glyph, 0.0f, -w, border_vertex_colors_);
            *out++ = quad_of(glyph, 0.0f, w, border_vertex_colors_);
        }
        *out = quad_of(glyph, 0.0f, 0.0f, font_vertex_colors_);
        item.fill += per_glyph;
    }
    // The bounds of every corner drawn.
    float* box = quads_box_;
    // render_lst_ is not empty here, so quads_ holds at least one quad to start the bounds from.
    box[0] = box[2] = quads_[0].tl.vertices.x;
    box[1] = box[3] = quads_[0].tl.vertices.y;
    for (std::uint32_t q = 0; q < total; ++q) {
        for (const engine::V3F_C4B_T2F* v : {&quads_[q].tl, &quads_[q].bl, &quads_[q].tr, &quads_[q].br}) {
            box[0] = std::min(box[0], v->vertices.x);
            box[1] = std::min(box[1], v->vertices.y);
            box[2] = std::max(box[2], v->vertices.x);
            box[3] = std::max(box[3], v->vertices.y);
        }
    }
}

void slabel::refresh_draw_items() {
    // Batches are rebuilt only after a change marked them dirty.
    if (!dirty_) return;
    update_draw_item();
    dirty_ = false;
}

bool slabel::get_drawn_box(float box[4]) {
    // The glyphs' bounds are in local coordinates, and all zero when no quads were built.
    if (quads_)
        std::memcpy(box, quads_box_, sizeof quads_box_);
    else
        std::fill(box, box + 4, 0.0f);  // draws nothing
    return true;
}

void slabel::draw() {
    refresh_draw_items();
    // Nothing is drawn when the first glyph has no atlas texture.
    if (render_lst_.empty() || !render_lst_[0].texture || !render_lst_[0].texture->get_texture_name()) return;
    // The gray program is used when the label is gray and has one; otherwise the normal program is
    // used.
    engine::GLProgram* program = (isGray() && getGrayShaderProgram()) ? getGrayShaderProgram() : getShaderProgram();
    if (!program) return;
    engine::QuadState state;
    state.program = program;
    state.blendSrc = GL_SRC_ALPHA;
    state.blendDst = GL_ONE_MINUS_SRC_ALPHA;
    state.serverState = getGLServerState();
    state.split = engine::QuadSplit::List;
    state.reorder = true;  // glyphs of other labels that they do not touch may go first
    state.exact = true;    // the pixels of drawing the label alone
    for (std::size_t i = 0; i < draw_items_.size(); ++i) {
        const draw_item& item = draw_items_[i];
        state.texture = item.texture ? item.texture->get_texture_name() : 0;
        // Each group is offered to the sprite batch in turn.
        if (engine::spriteBatchAddQuads(state, quads_ + item.first, item.quads)) continue;
        // Refused (batching off, or a turning or projective transform): the
        // rest at once, transformed by the GPU.
        static std::vector<engine::QuadGroup> groups;  // kept: no allocation a frame
        groups.clear();
        // Takes every group from the refused one on, which also ends the outer loop.
        for (; i < draw_items_.size(); ++i) {
            const draw_item& rest = draw_items_[i];
            groups.push_back(engine::QuadGroup{rest.texture ? rest.texture->get_texture_name() : 0, rest.first,
                                               rest.quads});
        }
        engine::drawQuadGroups(state, quads_, groups.data(), groups.size());
    }
}

void slabel::draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) {
    bool g = false;
    if (!begin_draw(x, y, alpha, scale_x, scale_y, gray, &g)) return;
    if (filter_by_screen_ && !is_on_screen()) return;
    setGray(g);
    push_transform();
    {
        refresh_draw_items();
        // The clip is the label's screen rectangle when it needs scissoring, and otherwise the
        // whole window frame.
        const _srect box = is_need_scissor_ ? window_rect_of(screen_.x, screen_.y, screen_.width, screen_.height)
                                            : window_frame();
        // A label whose glyphs stay inside its clip is drawn as it is.
        float local[4];
        _srect drawn;
        const bool known = get_drawn_box(local) && window_rect_of_node_box(local, &drawn);
        // Without a drawn box, scissor_clip gets no glyph bounds.
        scissor_clip clip(box, known ? &drawn : nullptr);
        if (clip.visible()) draw();
    }
    pop_transform();
}

}  // namespace sui
