/*
 * Routes text input to at most one delegate, the one attached to the IME, and keyboard show and
 * hide notices to every registered delegate. Each IMEDelegate registers itself with one
 * function-local static dispatcher on construction and unregisters on destruction. Attaching asks
 * the current holder whether it may detach and the newcomer whether it may attach; a refusal by
 * either leaves everything as it was. Serial numbers let a broadcast tell a delegate removed and
 * replaced at the same address from the one it started with.
 */
#include "engine/input/ime_dispatcher.h"

#include <vector>

#include "clib/memory/memory_allocator.h"

namespace engine {

class IMEDispatcher::Impl {
public:
    struct Entry {
        IMEDelegate* delegate;
        // Tells a delegate apart from a later one registered at the same address.
        std::uint64_t serial;
    };

    clib::list<Entry> delegates;
    IMEDelegate* delegateWithIME = nullptr;
    // Starts at 1 and only grows, so no two registrations share a serial.
    std::uint64_t nextSerial = 1;

    // Linear search by address; addDelegate keeps each address in the list at most once.
    clib::list<Entry>::iterator find(const IMEDelegate* d) {
        for (auto it = delegates.begin(); it != delegates.end(); ++it)
            if (it->delegate == d) return it;
        return delegates.end();
    }
    // True only while the address is still registered under the same serial, that is, the very
    // registration the snapshot saw.
    bool live(const Entry& e) const {
        for (const Entry& x : delegates)
            if (x.delegate == e.delegate) return x.serial == e.serial;
        return false;
    }
};

IMEDelegate::IMEDelegate() { IMEDispatcher::sharedDispatcher()->addDelegate(this); }

IMEDelegate::~IMEDelegate() { IMEDispatcher::sharedDispatcher()->removeDelegate(this); }

bool IMEDelegate::attachWithIME() { return IMEDispatcher::sharedDispatcher()->attachDelegateWithIME(this); }

bool IMEDelegate::detachWithIME() { return IMEDispatcher::sharedDispatcher()->detachDelegateWithIME(this); }

IMEDispatcher::IMEDispatcher() : m_pImpl(new Impl()) {}

IMEDispatcher::~IMEDispatcher() {
    delete m_pImpl;
    // Delegates destroyed after this (static objects) find no list.
    m_pImpl = nullptr;
}

// Built on first use and destroyed at exit; after that m_pImpl is null and every dispatcher call
// returns without acting.
IMEDispatcher* IMEDispatcher::sharedDispatcher() {
    static IMEDispatcher dispatcher;
    return &dispatcher;
}

// A repeated registration is ignored and keeps its original serial.
void IMEDispatcher::addDelegate(IMEDelegate* pDelegate) {
    if (!pDelegate || !m_pImpl) return;
    if (m_pImpl->find(pDelegate) != m_pImpl->delegates.end()) return;
    m_pImpl->delegates.push_back(Impl::Entry{pDelegate, m_pImpl->nextSerial++});
}

// Removing the attached delegate detaches it silently, without calling didDetachWithIME.
void IMEDispatcher::removeDelegate(IMEDelegate* pDelegate) {
    if (!pDelegate || !m_pImpl) return;
    auto it = m_pImpl->find(pDelegate);
    if (it == m_pImpl->delegates.end()) return;
    if (m_pImpl->delegateWithIME == pDelegate) m_pImpl->delegateWithIME = nullptr;
    m_pImpl->delegates.erase(it);
}

// Only a registered delegate can attach. Re-attaching the current holder asks it both questions
// and calls didDetachWithIME, then didAttachWithIME, on it.
bool IMEDispatcher::attachDelegateWithIME(IMEDelegate* pDelegate) {
    if (!pDelegate || !m_pImpl) return false;
    if (m_pImpl->find(pDelegate) == m_pImpl->delegates.end()) return false;
    if (IMEDelegate* holder = m_pImpl->delegateWithIME) {
        if (!holder->canDetachWithIME() || !pDelegate->canAttachWithIME()) return false;
        // Cleared before the callback so the old holder sees no attached delegate while it runs.
        m_pImpl->delegateWithIME = nullptr;
        holder->didDetachWithIME();
    } else if (!pDelegate->canAttachWithIME()) {
        return false;
    }
    m_pImpl->delegateWithIME = pDelegate;
    pDelegate->didAttachWithIME();
    return true;
}

bool IMEDispatcher::detachDelegateWithIME(IMEDelegate* pDelegate) {
    if (!pDelegate || !m_pImpl) return false;
    // Only the current holder can detach, and only if it agrees.
    if (m_pImpl->delegateWithIME != pDelegate) return false;
    if (!pDelegate->canDetachWithIME()) return false;
    m_pImpl->delegateWithIME = nullptr;
    pDelegate->didDetachWithIME();
    return true;
}

IMEDelegate* IMEDispatcher::delegateWithIME() const { return m_pImpl ? m_pImpl->delegateWithIME : nullptr; }

bool IMEDispatcher::isRegistered(const IMEDelegate* pDelegate) const {
    return m_pImpl && m_pImpl->find(pDelegate) != m_pImpl->delegates.end();
}

unsigned IMEDispatcher::delegateCount() const {
    return m_pImpl ? static_cast<unsigned>(m_pImpl->delegates.size()) : 0;
}

void IMEDispatcher::dispatchInsertText(const char* pText, int nLen) {
    // Empty or negative-length text is dropped, as is any text when no delegate is attached.
    if (!pText || nLen < 1 || !m_pImpl || !m_pImpl->delegateWithIME) return;
    m_pImpl->delegateWithIME->insertText(pText, nLen);
}

void IMEDispatcher::dispatchDeleteBackward() {
    if (m_pImpl && m_pImpl->delegateWithIME) m_pImpl->delegateWithIME->deleteBackward();
}

// Null when no delegate is attached.
const char* IMEDispatcher::getContentText() {
    if (m_pImpl && m_pImpl->delegateWithIME) return m_pImpl->delegateWithIME->getContentText();
    return nullptr;
}

void IMEDispatcher::broadcast(Notice notice, IMEKeyboardNotificationInfo& info) {
    if (!m_pImpl) return;
    // A delegate may add or remove delegates (itself too) from its
    // notification: walk a copy and skip those no longer registered.
    const std::vector<Impl::Entry> snapshot(m_pImpl->delegates.begin(), m_pImpl->delegates.end());
    // Delegates added during the broadcast are not in the snapshot and get no notice; one removed
    // and re-registered at the same address has a new serial and is skipped.
    for (const Impl::Entry& e : snapshot) {
        if (!m_pImpl || !m_pImpl->live(e)) continue;
        switch (notice) {
        case Notice::WillShow:
            e.delegate->keyboardWillShow(info);
            break;
        case Notice::DidShow:
            e.delegate->keyboardDidShow(info);
            break;
        case Notice::WillHide:
            e.delegate->keyboardWillHide(info);
            break;
        case Notice::DidHide:
            e.delegate->keyboardDidHide(info);
            break;
        }
    }
}

void IMEDispatcher::dispatchKeyboardWillShow(IMEKeyboardNotificationInfo& info) { broadcast(Notice::WillShow, info); }
void IMEDispatcher::dispatchKeyboardDidShow(IMEKeyboardNotificationInfo& info) { broadcast(Notice::DidShow, info); }
void IMEDispatcher::dispatchKeyboardWillHide(IMEKeyboardNotificationInfo& info) { broadcast(Notice::WillHide, info); }
void IMEDispatcher::dispatchKeyboardDidHide(IMEKeyboardNotificationInfo& info) { broadcast(Notice::DidHide, info); }

}  // namespace engine
