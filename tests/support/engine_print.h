// Printing through the graphics engine, as an application does, on the
// package's printer of a fresh machine, and reading back what reached the
// printer's port.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "test_machine.h"
#include "vezaread.h"
#include "windows.h"

// Prints one document on the machine's printer: a page for each drawing
// function, started with the stock objects aiStock selected. Returns the
// bytes the printer's port received; engine calls that fail are test
// failures.
std::vector<uint8_t> PrintThroughEngine(const TestMachine &machine, const DriverDevMode &dm, const char16_t *pwszDoc,
                                        const std::vector<std::function<void(HDC)>> &pages,
                                        std::initializer_list<int> aiStock = {});

// The sheets of a printer stream of one job; a test failure when the stream
// is malformed or does not hold exactly one job.
std::vector<veza::Page> PagesOfOneJob(const std::vector<uint8_t> &stream);

// A test that prints through the engine on a fresh machine with the
// package's printer. GDI objects handed to Keep are deleted after the test,
// faults are cleared, and no temporary file may be left behind.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    template <typename T> T Keep(T h)
    {
        objects.push_back(h);
        return h;
    }

    TestMachine machine;
    std::vector<HGDIOBJ> objects;
};
