#pragma once
// Input is class-wide: every case starts from a clean state with a backend of its own, and leaves neither
// keys nor a backend behind for the next one.
#include <gtest/gtest.h>

#include <memory>

#include "platform/input/input.h"

namespace ks {

template <class Backend>
class InputBackendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Input::reset();
        auto b = std::make_unique<Backend>();
        backend = b.get();
        Input::setBackend(std::move(b));
    }
    void TearDown() override {
        Input::setBackend(nullptr);
        Input::reset();
    }

    Backend* backend = nullptr;  // owned by Input
};

}  // namespace ks
