// Puts global state back as it was when a fixture began, so tests can run one after another in
// one process. Keep records a variable's bytes now; the restore runs in reverse order.
#pragma once
#include "platform/files.h"
#include "platform/random.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

class SavedGlobals
{
public:
    SavedGlobals() = default;
    SavedGlobals(const SavedGlobals&) = delete;
    SavedGlobals& operator=(const SavedGlobals&) = delete;
    ~SavedGlobals()
    {
        Restore();
    }

    template <typename T> void Keep(T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>, "only plain records can be kept bytewise");
        std::vector<unsigned char> bytes(sizeof(T));
        memcpy(bytes.data(), &value, sizeof(T));
        restores.push_back([&value, bytes] { memcpy(&value, bytes.data(), sizeof(T)); });
    }

    // An environment variable, unset again when it was unset.
    void KeepEnv(const char* name)
    {
        const char* now = getenv(name);
        bool was = now != nullptr;
        std::string value = was ? now : "";
        std::string key = name;
        restores.push_back(
            [key, was, value]
            {
                if (was)
                {
                    setenv(key.c_str(), value.c_str(), 1);
                }
                else
                {
                    unsetenv(key.c_str());
                }
            });
    }

    void KeepDataRoot()
    {
        std::string root = PlatformGetDataRoot();
        restores.push_back(
            [root]
            {
                PlatformSetDataRoot(root.c_str());
                PlatformClearPathCache();
            });
    }

    // Both generators, for a test that seeds one.
    void KeepRandomStates()
    {
        uint32_t game = GetRandomState();
        uint32_t visual = GetVisualRandomState();
        restores.push_back(
            [game, visual]
            {
                SetRandomState(game);
                SetVisualRandomState(visual);
            });
    }

    // Anything else that has its own way back.
    void Then(std::function<void()> restore)
    {
        restores.push_back(std::move(restore));
    }

    void Restore()
    {
        for (auto it = restores.rbegin(); it != restores.rend(); ++it)
        {
            (*it)();
        }
        restores.clear();
    }

private:
    std::vector<std::function<void()>> restores;
};
