// A fixture for the interpreter's tests: the interpreter initialised once, and every test
// starting and ending at the prompt level with empty macro and variable tables.
#pragma once

#include "interp/cmdloop.h"
#include "interp/macros.h"
#include "interp/variables.h"

#include <gtest/gtest.h>
#include <string>

class InterpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        cmdini();
        dostop();
        initmac();
    }
    void TearDown() override {
        dostop();
        initmac();
    }

    // The current value of a macro or variable, "" when it has none.
    static std::string value(const char *name) {
        int isarray = 0, letter = 0, sub = 0;
        const char *v = vardef(name, &isarray, &letter, &sub);
        return v ? v : "";
    }

    // Defines a macro and pushes a level for it with these arguments.
    static int call(const char *name, const char *definition, const char *args = nullptr) {
        int x = addmac(name, definition);
        return x < 0 ? x : dodo(x, args, 0);
    }
};
