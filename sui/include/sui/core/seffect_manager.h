#pragma once
// The effect runner of one UI object. Effects start at once or after
// another effect of the same runner (chained by id: a successor starts one
// frame after its predecessor finished). The runner is in the UI root's
// update list from the moment it has an active effect until a step finds
// none, or until stop_effect or clear_effect.
#include <cstdint>
#include <vector>

#include "sui/core/sui_object.h"

namespace sui {

class sabstract;
class seffect_base;

class seffect_manager : public sui_object {
public:
    explicit seffect_manager(sabstract* owner) : owner_(owner) {}
    ~seffect_manager() override;
    seffect_manager(const seffect_manager&) = delete;
    seffect_manager& operator=(const seffect_manager&) = delete;

    // One step of every active effect (the argument is not used).
    void update(std::uint32_t ms) override;

    // Takes the new effect (made with the owner as target), chains it after
    // the effect whose id is prev when there is one, and returns its id.
    long add(seffect_base* effect, long prev);

    void start_effect();
    void stop_effect();
    // Deletes every effect without running its final action.
    void clear_effect();

    bool is_running() const { return running_; }
    bool is_registered() const { return registered_; }
    std::size_t active_count() const { return active_.size(); }
    std::size_t effect_count() const { return all_.size(); }
    sabstract* get_owner() const { return owner_; }
    // The owner is going away.
    void forget_owner() { owner_ = nullptr; }

private:
    struct pending_op {
        seffect_base* effect;
        int kind;  // 0 activate, 1 delete
    };
    void apply_pending();
    void do_register();
    void do_unregister();
    void delete_effect(seffect_base* effect);

    bool running_ = true;
    std::vector<seffect_base*> active_;
    std::vector<seffect_base*> all_;
    std::vector<pending_op> pending_;
    sabstract* owner_;
    bool registered_ = false;
    std::uint32_t generation_ = 0;  // counts clear_effect calls
    // While an effect steps (its step may call scripts), cleared effects
    // wait here instead of being deleted under it.
    bool stepping_ = false;
    std::vector<seffect_base*> retired_;
};

}  // namespace sui
