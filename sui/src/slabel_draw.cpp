// Building a label's glyph batches and drawing them.
#include <cstring>

#include "clib/memory/memory_manager.h"
#include "engine/shaders/gl_program.h"
#include "engine/shaders/gl_state_cache.h"
#include "engine/sprites/sprite_batch.h"
#include "sui/scissor.h"
#include "sui/slabel.h"

namespace sui {

namespace {

// Corner order of the two triangles of a quad: (top-left, bottom-left,
// top-right) and (bottom-left, top-right, bottom-right).
constexpr int kTriangleCorners[6] = {0, 1, 2, 1, 2, 3};

// Appends one glyph as two triangles (six vertices) at slot item.fill, shifted by (dx, dy). Each
// quad takes 12 position floats, 12 UV floats and 24 color bytes, the same sizes update_draw_item
// allocates. The caller must have counted the quad in item.quads beforehand.
void put_quad(slabel::draw_item& item, const font_render_data& glyph, float dx, float dy,
              const unsigned char colors[4][4]) {
    // Post-increment: q is this quad's slot and fill counts the quads written so far.
    const std::uint32_t q = item.fill++;
    float* v = item.vertices + std::size_t(q) * 12;
    float* t = item.tex_coords + std::size_t(q) * 12;
    unsigned char* c = item.colors + std::size_t(q) * 24;
    for (int n = 0; n < 6; ++n) {
        const int corner = kTriangleCorners[n];
        // glyph.pos holds the four corners as x,y pairs. For example n = 3 reads corner 1, so the
        // second triangle starts at the bottom-left corner.
        v[n * 2] = glyph.pos[corner * 2] + dx;
        v[n * 2 + 1] = glyph.pos[corner * 2 + 1] + dy;
        t[n * 2] = glyph.uv[corner * 2];
        t[n * 2 + 1] = glyph.uv[corner * 2 + 1];
        // Each corner has its own RGBA bytes, so a per-corner gradient carries into both
        // triangles.
        std::memcpy(c + n * 4, colors[corner], 4);
    }
}

}  // namespace

// Frees each group's three arrays through the memory manager that allocated them, then empties the
// list. On an empty list it only clears.
void slabel::release_draw_items() {
    auto& memory = clib::memory_manager::get_mutable_instance();
    for (draw_item& item : draw_items_) {
        memory.free(item.vertices);
        memory.free(item.tex_coords);
        memory.free(item.colors);
    }
    draw_items_.clear();
}

void slabel::update_draw_item() {
    // The groups are rebuilt from scratch, and the old arrays are freed first so that repeated
    // rebuilds do not pile up.
    release_draw_items();
    if (render_lst_.empty()) return;
    // An outline is drawn only when the first border corner has nonzero alpha. Each glyph then
    // costs five quads: four border copies offset left, right, up and down by border_weight_, plus
    // the face.
    const bool outline = border_vertex_colors_[0][3] != 0;
    const std::uint32_t per_glyph = outline ? 5 : 1;
    // Groups by atlas, in order of first appearance.
    for (const font_render_data& glyph : render_lst_) {
        // A group is created only when no match exists, so each texture has at most one group.
        draw_item* group = nullptr;
        for (draw_item& item : draw_items_)
            if (item.texture == glyph.texture) group = &item;
        if (!group) {
            draw_items_.emplace_back();
            group = &draw_items_.back();
            group->texture = glyph.texture;
        }
        // Counting pass. For example, with the outline on, three glyphs on atlas A and two on
        // atlas B give A.quads = 15 and B.quads = 10.
        group->quads += per_glyph;
    }
    auto& memory = clib::memory_manager::get_mutable_instance();
    for (draw_item& item : draw_items_) {
        // Six vertices of two floats give 12 floats per quad. Colors take 6 × 4 = 24 bytes.
        item.vertices = static_cast<float*>(memory.allocate(std::size_t(item.quads) * 12 * sizeof(float)));
        item.tex_coords = static_cast<float*>(memory.allocate(std::size_t(item.quads) * 12 * sizeof(float)));
        item.colors = static_cast<unsigned char*>(memory.allocate(std::size_t(item.quads) * 24));
        // Groups allocated earlier are freed as well, so draw() finds no items while render_lst_
        // stays non-empty.
        if (!item.vertices || !item.tex_coords || !item.colors) {  // out of memory: draw nothing
            release_draw_items();
            return;
        }
    }
    const float w = border_weight_;
    for (const font_render_data& glyph : render_lst_) {
        // Second pass: the lookup always succeeds, because the counting pass made a group for
        // every texture in render_lst_.
        draw_item* group = nullptr;
        for (draw_item& item : draw_items_)
            if (item.texture == glyph.texture) group = &item;
        if (outline) {
            // The border copies are written before the face in the same group, so under alpha
            // blending the face is drawn over them.
            put_quad(*group, glyph, -w, 0.0f, border_vertex_colors_);
            put_quad(*group, glyph, w, 0.0f, border_vertex_colors_);
            put_quad(*group, glyph, 0.0f, -w, border_vertex_colors_);
            put_quad(*group, glyph, 0.0f, w, border_vertex_colors_);
        }
        put_quad(*group, glyph, 0.0f, 0.0f, font_vertex_colors_);
    }
}

void slabel::draw() {
    // Geometry is rebuilt lazily, on the first draw after a change.
    if (dirty_) {
        update_draw_item();
        dirty_ = false;
    }
    // Only the first glyph's texture is checked before anything is drawn.
    if (render_lst_.empty() || !render_lst_[0].texture || !render_lst_[0].texture->get_texture_name()) return;
    // The gray program is used only when the label is gray and such a program exists; otherwise
    // the normal program is used.
    engine::GLProgram* program = (isGray() && getGrayShaderProgram()) ? getGrayShaderProgram() : getShaderProgram();
    if (!program) return;
    engine::flushSpriteBatch();  // sprites queued before this label go first
    engine::glStateEnable(getGLServerState());
    program->use();
    program->setUniformsForBuiltins();
    engine::glStateEnableVertexAttribs(engine::kVertexAttribFlag_PosColorTex);
    engine::glStateBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // One glDrawArrays per atlas group, from tightly packed client-side arrays (stride 0).
    // Normalized color bytes map 0..255 to 0..1.
    for (const draw_item& item : draw_items_) {
        engine::glStateBindTexture2DN(0, item.texture ? item.texture->get_texture_name() : 0);
        glVertexAttribPointer(engine::kVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, item.vertices);
        glVertexAttribPointer(engine::kVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, 0, item.tex_coords);
        glVertexAttribPointer(engine::kVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, item.colors);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(item.quads * 6));
    }
}

// begin_draw can veto the draw and reports the gray flag through g. Off-screen labels are skipped
// only when filter_by_screen_ is set.
void slabel::draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) {
    bool g = false;
    if (!begin_draw(x, y, alpha, scale_x, scale_y, gray, &g)) return;
    if (filter_by_screen_ && !is_on_screen()) return;
    setGray(g);
    push_transform();
    {
        // The clip is either the screen_ rectangle in window coordinates or the label's window
        // frame. scissor_clip is scoped, so it ends before pop_transform.
        const _srect box = is_need_scissor_ ? window_rect_of(screen_.x, screen_.y, screen_.width, screen_.height)
                                            : window_frame();
        scissor_clip clip(box);
        if (clip.visible()) draw();
    }
    pop_transform();
}

}  // namespace sui
