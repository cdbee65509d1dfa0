/*
 * GLSL source strings for the built-in programs that the shader cache pairs up. Every vertex
 * shader transforms a_position by u_MVPMatrix and passes colour and texture coordinate on through
 * the varyings v_fragmentColor and v_texCoord. A fragment shader must declare the same varyings as
 * the vertex shader it is paired with. The attribute names must be the ones that
 * loadDefaultShaders binds for the row's attribute set. Fragment sources begin with the precision
 * prefix below, joined by string-literal concatenation.
 */
#pragma once
// Sources of the built-in programs.

namespace engine {
namespace shaders {

// GLSL ES fragment shaders have no default float precision, so this gives them one; the #ifdef
// keeps the line out of desktop GLSL.
#define ENGINE_FRAGMENT_PRECISION "#ifdef GL_ES\nprecision lowp float;\n#endif\n"

// Colour and texture: position, texture coordinate and colour in.
constexpr const char* kPositionTextureColorVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
uniform mat4 u_MVPMatrix;
#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
#endif
void main() {
    gl_Position = u_MVPMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

// Forwards only the vertex colour; it is paired with the colour-only fragment shader.
constexpr const char* kPositionColorVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
uniform mat4 u_MVPMatrix;
#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
#else
varying vec4 v_fragmentColor;
#endif
void main() {
    gl_Position = u_MVPMatrix * a_position;
    v_fragmentColor = a_color;
}
)";

// Forwards only the texture coordinate; it is paired with the fragment shaders that take colour
// from the texture alone or from u_color.
constexpr const char* kPositionTextureVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
uniform mat4 u_MVPMatrix;
#ifdef GL_ES
varying mediump vec2 v_texCoord;
#else
varying vec2 v_texCoord;
#endif
void main() {
    gl_Position = u_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
}
)";

// The colour comes from the u_color uniform rather than an attribute, and gl_PointSize comes from
// u_pointSize, so a single program can draw both points and shapes in one colour.
constexpr const char* kPositionUColorVert = R"(
attribute vec4 a_position;
uniform mat4 u_MVPMatrix;
uniform vec4 u_color;
uniform float u_pointSize;
#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
#else
varying vec4 v_fragmentColor;
#endif
void main() {
    gl_Position = u_MVPMatrix * a_position;
    gl_PointSize = u_pointSize;
    v_fragmentColor = u_color;
}
)";

// Modulates the texel by the vertex colour, which carries the sprite's colour and opacity.
constexpr const char* kPositionTextureColorFrag = ENGINE_FRAGMENT_PRECISION R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = v_fragmentColor * texture2D(u_texture, v_texCoord);
}
)";

// Discards any fragment whose texel alpha is at or below u_alpha_value; with 0.5, a texel of alpha
// 0.5 is dropped and one of 0.51 is kept and tinted.
constexpr const char* kPositionTextureColorAlphaTestFrag = ENGINE_FRAGMENT_PRECISION R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
uniform float u_alpha_value;
void main() {
    vec4 texColor = texture2D(u_texture, v_texCoord);
    if (texColor.a <= u_alpha_value)
        discard;
    gl_FragColor = texColor * v_fragmentColor;
}
)";

// Takes a weighted sum of the texel's red, green and blue as the grey level and keeps the texel's
// alpha; the vertex colour does not enter the result.
constexpr const char* kPositionTextureColorGrayFrag = ENGINE_FRAGMENT_PRECISION R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    vec4 texColor = texture2D(u_texture, v_texCoord);
    float grey = dot(texColor.rgb, vec3(0.299, 0.587, 0.114));
    gl_FragColor = vec4(grey, grey, grey, texColor.a);
}
)";

// Passes the interpolated vertex colour through unchanged.
constexpr const char* kPositionColorFrag = ENGINE_FRAGMENT_PRECISION R"(
varying vec4 v_fragmentColor;
void main() {
    gl_FragColor = v_fragmentColor;
}
)";

// Outputs the texel alone, with no colour modulation.
constexpr const char* kPositionTextureFrag = ENGINE_FRAGMENT_PRECISION R"(
varying vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = texture2D(u_texture, v_texCoord);
}
)";

// Modulates the texel by the uniform colour instead of a vertex colour.
constexpr const char* kPositionTextureUColorFrag = ENGINE_FRAGMENT_PRECISION R"(
uniform vec4 u_color;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = texture2D(u_texture, v_texCoord) * u_color;
}
)";

constexpr const char* kPositionTextureA8ColorFrag = ENGINE_FRAGMENT_PRECISION R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = vec4(v_fragmentColor.rgb, v_fragmentColor.a * texture2D(u_texture, v_texCoord).a);
}
)";

// Grey comes from the vertex colour's red, green and blue with the same weights, and alpha is the
// vertex alpha times the texel alpha.
constexpr const char* kPositionTextureA8ColorGrayFrag = ENGINE_FRAGMENT_PRECISION R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    float grey = dot(v_fragmentColor.rgb, vec3(0.299, 0.587, 0.114));
    gl_FragColor = vec4(grey, grey, grey, v_fragmentColor.a * texture2D(u_texture, v_texCoord).a);
}
)";

constexpr const char* kPositionUColorFrag = ENGINE_FRAGMENT_PRECISION R"(
varying vec4 v_fragmentColor;
void main() {
    gl_FragColor = v_fragmentColor;
}
)";

// Colour comes from u_texture and alpha from the red channel of u_texture_alpha; the result is
// then modulated by the vertex colour.
constexpr const char* kETCAlphaFrag = ENGINE_FRAGMENT_PRECISION R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
uniform sampler2D u_texture_alpha;
void main() {
    vec4 texColor = vec4(texture2D(u_texture, v_texCoord).rgb, texture2D(u_texture_alpha, v_texCoord).r);
    gl_FragColor = v_fragmentColor * texColor;
}
)";

// Greys the colour texture, takes alpha from the red channel of the alpha texture, then modulates
// the result by the vertex colour.
constexpr const char* kETCAlphaGrayFrag = ENGINE_FRAGMENT_PRECISION R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
uniform sampler2D u_texture_alpha;
void main() {
    float grey = dot(texture2D(u_texture, v_texCoord).rgb, vec3(0.299, 0.587, 0.114));
    gl_FragColor = v_fragmentColor * vec4(grey, grey, grey, texture2D(u_texture_alpha, v_texCoord).r);
}
)";

// Greys the colour that comes from u_color and keeps its alpha.
constexpr const char* kPositionUColorGrayFrag = ENGINE_FRAGMENT_PRECISION R"(
varying vec4 v_fragmentColor;
void main() {
    float grey = dot(v_fragmentColor.rgb, vec3(0.299, 0.587, 0.114));
    gl_FragColor = vec4(grey, grey, grey, v_fragmentColor.a);
}
)";

}  // namespace shaders
}  // namespace engine
