// Fails a test that leaves behind a change to the global state later tests rely on: the sound
// switches and volumes, the audio, draw and input backends, the audio driver asked of SDL, the
// loading screen's first-screen flag, the developer switch, the player list, the data root, the
// quit request, the log file, the settings, current game, start data, bindings, level, display
// and render records, the texture page table and format, and the keys held down.
// The whole test binary runs as one process only while every test puts these back.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

class GlobalStateCheck : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo&) override;
    void OnTestEnd(const ::testing::TestInfo&) override;

private:
    std::vector<std::string> before;
};
