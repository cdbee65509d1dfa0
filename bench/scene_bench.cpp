// Scene-graph visit cost with cached and with dirty transforms, and the 4x4
// product against GLM's in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/math/matrix.h"
#include "engine/math/matrix_stack.h"
#include "engine/scene/node.h"

namespace {

using engine::Mat4;
using engine::Node;

// A 5,000-node tree: 50 branches of 99 leaves under one root, every node
// with a rotation, a scale and the default top-left anchor, so computing a
// transform is not trivial.
struct Tree {
    Node* root = nullptr;
    std::vector<Node*> nodes;

    Tree() {
        root = new Node();
        root->setContentSize(engine::Size(1024, 768));
        nodes.push_back(root);
        for (int b = 0; b < 50; ++b) {
            Node* branch = new Node();
            branch->setContentSize(engine::Size(200, 100));
            branch->setTopLeftPosition(engine::Point(b * 3.0f, b * 2.0f));
            branch->setRotation(b * 1.5f);
            root->addChild(branch, b % 3 - 1);
            branch->release();
            nodes.push_back(branch);
            for (int l = 0; l < 99; ++l) {
                Node* leaf = new Node();
                leaf->setContentSize(engine::Size(20, 10));
                leaf->setTopLeftPosition(engine::Point(l * 1.0f, l * 0.5f));
                leaf->setScale(1.0f + l * 0.001f);
                leaf->setRotation(l * 0.7f);
                branch->addChild(leaf, l % 5 - 2);
                leaf->release();
                nodes.push_back(leaf);
            }
        }
    }
    ~Tree() { root->release(); }
};

void BM_VisitCleanTransforms(benchmark::State& state) {
    Tree tree;
    engine::matrixStackMatrixMode(engine::MATRIX_MODELVIEW);
    tree.root->visit();  // computes and caches every transform
    for (auto _ : state) {
        tree.root->visit();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tree.nodes.size()));
}
BENCHMARK(BM_VisitCleanTransforms)->Unit(benchmark::kMicrosecond);

void BM_VisitDirtyTransforms(benchmark::State& state) {
    Tree tree;
    engine::matrixStackMatrixMode(engine::MATRIX_MODELVIEW);
    float angle = 0.0f;
    for (auto _ : state) {
        // Every node moves each frame (one setter marks its transform dirty).
        angle += 0.25f;
        for (Node* n : tree.nodes) n->setRotation(angle);
        tree.root->visit();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tree.nodes.size()));
}
BENCHMARK(BM_VisitDirtyTransforms)->Unit(benchmark::kMicrosecond);

// The same set of matrix pairs for both products.
struct Pairs {
    static constexpr int kCount = 256;
    std::vector<Mat4> a, b, out;
    std::vector<glm::mat4> ga, gb, gout;
    Pairs() : a(kCount), b(kCount), out(kCount), ga(kCount), gb(kCount), gout(kCount) {
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> d(-2.0f, 2.0f);
        for (int i = 0; i < kCount; ++i) {
            for (int k = 0; k < 16; ++k) {
                a[i].mat[k] = d(rng);
                b[i].mat[k] = d(rng);
            }
            std::memcpy(glm::value_ptr(ga[i]), a[i].mat, sizeof(a[i].mat));
            std::memcpy(glm::value_ptr(gb[i]), b[i].mat, sizeof(b[i].mat));
        }
    }
};

void BM_Mat4Multiply(benchmark::State& state) {
    Pairs p;
    for (auto _ : state) {
        for (int i = 0; i < Pairs::kCount; ++i) engine::mat4Multiply(&p.out[i], &p.a[i], &p.b[i]);
        benchmark::DoNotOptimize(p.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Pairs::kCount);
}
BENCHMARK(BM_Mat4Multiply);

void BM_GlmMultiply(benchmark::State& state) {
    Pairs p;
    for (auto _ : state) {
        for (int i = 0; i < Pairs::kCount; ++i) p.gout[i] = p.ga[i] * p.gb[i];
        benchmark::DoNotOptimize(p.gout.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Pairs::kCount);
}
BENCHMARK(BM_GlmMultiply);

}  // namespace

BENCHMARK_MAIN();
