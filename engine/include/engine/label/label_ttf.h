#pragma once
// A sprite whose texture is a string rendered with a system font. The text
// is rendered again only when it changes; dimensions, alignment and font are
// fixed at initialisation. Main thread only.
#include <string>

#include "engine/sprites/sprite.h"

namespace engine {

class LabelProtocol {
public:
    virtual ~LabelProtocol() = default;
    virtual void setString(const char* text) = 0;
    virtual const char* getString() const = 0;
};

class LabelTTF : public Sprite, public LabelProtocol {
public:
    LabelTTF();
    ~LabelTTF() override;

    // Zero dimensions (fit the text), centred, top-aligned. Autoreleased, or
    // null when the label cannot be initialised.
    static LabelTTF* create(const char* text, const char* fontName, float fontSize);
    // hAlignment 0 left, 1 centre, 2 right; vAlignment 0 top, 1 centre, 2 bottom.
    static LabelTTF* create(const char* text, const char* fontName, float fontSize, const Size& dimensions,
                            int hAlignment, int vAlignment);

    // Empty text in "Helvetica" 12, left and top aligned.
    bool init() override;
    bool initWithString(const char* text, const char* fontName, float fontSize, const Size& dimensions,
                        int hAlignment, int vAlignment);

    // Renders the text into a new texture (dimensions and font size scaled by
    // the content scale factor). A text that cannot be rendered (the empty
    // text, no font, a bitmap over the maximum texture size) leaves the label
    // without a texture and with an empty rect: it draws nothing.
    void setString(const char* text) override;
    const char* getString() const override { return m_string.c_str(); }

    // Nothing to draw without a texture.
    void draw() override;

    const Size& getDimensions() const { return m_tDimensions; }
    int getHorizontalAlignment() const { return m_hAlignment; }
    int getVerticalAlignment() const { return m_vAlignment; }
    const char* getFontName() const { return m_pFontName ? m_pFontName->c_str() : nullptr; }
    float getFontSize() const { return m_fFontSize; }

private:
    Size m_tDimensions;
    int m_hAlignment;
    int m_vAlignment;
    std::string* m_pFontName;
    float m_fFontSize;
    std::string m_string;
};

}  // namespace engine
