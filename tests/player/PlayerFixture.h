#pragma once
// A player manager over a scripted adapter, with the program's settings and English texts.

#include <gtest/gtest.h>

#include <memory>

#include "core/ProgramInfo.h"
#include "EventLog.h"
#include "ScriptedAdapter.h"
#include "core/RavluneCore.h"
#include "fennet/EConfig.h"
#include "player/PlayerManager.h"
#include "player/SourceList.h"

class PlayerFixture : public ::testing::Test {
protected:
    PlayerFixture() {
        RavluneCore::setDefaults(settings);
        RavluneCore::setLanguageDefaults(language);
    }

    Player::PlayerManager::Setup setup() {
        Player::PlayerManager::Setup s;
        s.createAdapter = [this]() -> std::unique_ptr<Player::AdapterInterface> {
            auto a = std::make_unique<ScriptedAdapter>();
            a->initResult = initResult;
            adapter = a.get();
            return a;
        };
        s.settings = &settings;
        s.language = &language;
        s.sources = &sources;
        s.userAgent = core::kUserAgent;
        s.second = std::chrono::milliseconds(20);
        return s;
    }

    // Registers the log with a threaded player, initialises it and waits for that; the log is
    // then empty.
    void initializeLogged(Player::ControlInterface& player) {
        player.StateView::addObserver(&log);
        player.ActionView::addObserver(&log);
        player.initialize();
        ASSERT_TRUE(log.waitFor("Initialized"));
        log.clear();
    }

    static std::vector<fennet::EString> urls(std::initializer_list<const char*> list) {
        std::vector<fennet::EString> out;
        for (const char* u : list) out.push_back(fennet::EString::fromUtf8(u));
        return out;
    }

    fennet::EConfig settings;
    fennet::EConfig language;
    SourceList sources{settings, core::kUserAgent};
    ScriptedAdapter* adapter = nullptr; // owned by the manager; valid between initialize and shutdown
    bool initResult = true;
    EventLog log;
};
