#pragma once
// A countable engine object for the engine's tests: counts live instances,
// records its deletions and its update calls.
#include <string>
#include <vector>

#include "engine/base/object.h"

namespace engine_test {

class Probe : public engine::Object {
public:
    explicit Probe(std::string name = "") : name(std::move(name)) { ++live(); }
    Probe(const Probe& o) : clib::object(), engine::Object(o), name(o.name + "'") { ++live(); }
    ~Probe() override {
        --live();
        deleted().push_back(name);
    }

    engine::Object* copyWithZone(engine::Zone*) override { return new Probe(*this); }
    void update(float dt) override {
        calls().push_back(name);
        last_dt = dt;
        if (on_update) on_update(this);
    }

    static int& live() {
        static int n = 0;
        return n;
    }
    // Names of deleted probes, in order of deletion.
    static std::vector<std::string>& deleted() {
        static std::vector<std::string> v;
        return v;
    }
    // Names of updated probes, in order of the calls.
    static std::vector<std::string>& calls() {
        static std::vector<std::string> v;
        return v;
    }
    static std::string joined(const std::vector<std::string>& v) {
        std::string s;
        for (const auto& n : v) s += (s.empty() ? "" : " ") + n;
        return s;
    }

    std::string name;
    float last_dt = -1.0f;
    void (*on_update)(Probe*) = nullptr;
    void* user = nullptr;
};

}  // namespace engine_test
