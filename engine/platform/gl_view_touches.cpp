// Touch slots of the GL view: every platform touch id that begins takes the
// lowest of five slots and keeps one Touch object there, with its position in
// design units, until it ends or is cancelled. The bookkeeping is shared by
// the whole process, as there is one view.
#include <cstdint>
#include <unordered_map>

#include "engine/containers/set.h"
#include "engine/input/touch.h"
#include "engine/platform/gl_view_protocol.h"

namespace engine {

namespace {

constexpr int kMaxTouches = 5;

struct TouchSlots {
    Touch* touches[kMaxTouches] = {};
    std::uint32_t usedMask = 0;
    // Platform touch id -> slot index.
    std::unordered_map<int, int> slotOfId;

    int takeFreeSlot() {
        for (int i = 0; i < kMaxTouches; ++i) {
            const std::uint32_t bit = 1u << i;
            if ((usedMask & bit) == 0) {
                usedMask |= bit;
                return i;
            }
        }
        return -1;
    }
    void freeSlot(int i) {
        if (touches[i]) touches[i]->release();
        touches[i] = nullptr;
        usedMask &= ~(1u << i);
    }
};

TouchSlots& slots() {
    static TouchSlots s;
    return s;
}

}  // namespace

void GLViewProtocol::handleTouchesBegin(int num, int ids[], float xs[], float ys[]) {
    TouchSlots& s = slots();
    Set* set = new Set();
    for (int i = 0; i < num; ++i) {
        const int id = ids[i];
        if (s.slotOfId.count(id)) continue;
        const int slot = s.takeFreeSlot();
        if (slot < 0) continue;  // a sixth touch is dropped
        Touch* touch = new Touch();
        touch->setTouchInfo(slot, (xs[i] - m_obViewPortRect.origin.x) / m_fScaleX,
                            (ys[i] - m_obViewPortRect.origin.y) / m_fScaleY);
        s.touches[slot] = touch;
        s.slotOfId[id] = slot;
        set->addObject(touch);
    }
    if (set->count() > 0 && m_pDelegate) m_pDelegate->touchesBegan(set, nullptr);
    set->release();
}

void GLViewProtocol::handleTouchesMove(int num, int ids[], float xs[], float ys[]) {
    TouchSlots& s = slots();
    Set* set = new Set();
    for (int i = 0; i < num; ++i) {
        auto it = s.slotOfId.find(ids[i]);
        if (it == s.slotOfId.end()) continue;
        Touch* touch = s.touches[it->second];
        if (touch == nullptr) {
            set->release();
            return;
        }
        touch->setTouchInfo(it->second, (xs[i] - m_obViewPortRect.origin.x) / m_fScaleX,
                            (ys[i] - m_obViewPortRect.origin.y) / m_fScaleY);
        set->addObject(touch);
    }
    if (set->count() > 0 && m_pDelegate) m_pDelegate->touchesMoved(set, nullptr);
    set->release();
}

namespace {

// Ends or cancels: the touches collected stay alive in the set until the
// delegate has seen it, even though their slots are free again.
Set* collectEnding(int num, const int ids[], const float xs[], const float ys[], const Rect& viewport, float scaleX,
                   float scaleY) {
    TouchSlots& s = slots();
    Set* set = new Set();
    for (int i = 0; i < num; ++i) {
        auto it = s.slotOfId.find(ids[i]);
        if (it == s.slotOfId.end()) continue;
        const int slot = it->second;
        Touch* touch = s.touches[slot];
        if (touch == nullptr) break;
        touch->setTouchInfo(slot, (xs[i] - viewport.origin.x) / scaleX, (ys[i] - viewport.origin.y) / scaleY);
        set->addObject(touch);
        s.freeSlot(slot);
        s.slotOfId.erase(it);
    }
    return set;
}

}  // namespace

void GLViewProtocol::handleTouchesEnd(int num, int ids[], float xs[], float ys[]) {
    Set* set = collectEnding(num, ids, xs, ys, m_obViewPortRect, m_fScaleX, m_fScaleY);
    if (m_pDelegate) m_pDelegate->touchesEnded(set, nullptr);
    set->release();
}

void GLViewProtocol::handleTouchesCancel(int num, int ids[], float xs[], float ys[]) {
    Set* set = collectEnding(num, ids, xs, ys, m_obViewPortRect, m_fScaleX, m_fScaleY);
    if (m_pDelegate) m_pDelegate->touchesCancelled(set, nullptr);
    set->release();
}

}  // namespace engine
