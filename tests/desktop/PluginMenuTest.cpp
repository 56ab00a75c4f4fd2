// The Plugins menu over real plug-ins (our crossfeed and a LADSPA test effect) and the generated
// dialog of a LADSPA effect.

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <cmath>
#include <filesystem>

#include "DesktopFixture.h"
#include "player/DSPManager.h"
#include "player/dsp/LadspaDSP.h"
#include "player/dsp/WinampPluginLoader.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"
#include "ui/Commands.h"
#include "ui/DesktopCore.h"
#include "ui/PluginMenu.h"

using namespace desktoptest;
namespace Command = UI::Command;

namespace {

class PluginMenus : public DesktopTest {
protected:
    PluginMenus() {
        const std::string native = testsupport::freshFolder("native") + "/";
        const std::string ladspa = testsupport::freshFolder("ladspa") + "/";
        std::filesystem::copy_file(RAVLUNE_CROSSFEED_PLUGIN, native + "dsp_crossfeed.so");
        std::filesystem::create_symlink(RAVLUNE_TEST_LADSPA, ladspa + "fixture.so");
        makeWindow();
        loader = std::make_unique<Player::WinampPluginLoader>(settings, core.dspManager(), Player::PluginFolders{{native}, {ladspa}});
        menu = std::make_unique<UI::PluginMenu>(*loader, core.dspManager(), window.get());
        window->setPluginMenuSource(menu.get());
        settle();
    }
    ~PluginMenus() override {
        window->setPluginMenuSource(nullptr);
        menu.reset();
        loader.reset();
    }

    QMenu* pluginsMenu() {
        for (QAction* a : topMenu(window->menuBar(), 1)->actions())
            if (a->menu() && a->text() == "Plugins") return a->menu();
        return nullptr;
    }
    Player::LadspaDSP& effect() { return dynamic_cast<Player::LadspaDSP&>(*loader->plugins()[1]); }

    std::unique_ptr<Player::WinampPluginLoader> loader;
    std::unique_ptr<UI::PluginMenu> menu;
};

} // namespace

TEST_F(PluginMenus, EnableIsCheckedWhileThePluginIsOn) {
    QMenu* plugins = pluginsMenu();
    ASSERT_NE(plugins, nullptr);
    QStringList names;
    for (QAction* a : plugins->actions()) names << a->text();
    EXPECT_EQ(names, QStringList({"Headphone crossfeed", "Ravlune test effect"}));
    for (int i = 0; i < 2; ++i) {
        QMenu* one = plugins->actions()[i]->menu();
        ASSERT_EQ(one->actions().size(), 2);
        EXPECT_EQ(one->actions()[0]->text(), "Enable");
        EXPECT_EQ(one->actions()[1]->text(), "Configure");
        EXPECT_FALSE(one->actions()[0]->isChecked());
    }

    findCommand(pluginsMenu(), Command::PluginBase + 2)->trigger(); // Enable of the LADSPA effect
    settle();
    EXPECT_TRUE(loader->plugins()[1]->enabled());
    EXPECT_TRUE(findCommand(pluginsMenu(), Command::PluginBase + 2)->isChecked());
    EXPECT_FALSE(findCommand(pluginsMenu(), Command::PluginBase)->isChecked());

    window->onCommand(Command::PluginBase + 2);
    settle();
    EXPECT_FALSE(loader->plugins()[1]->enabled());
    EXPECT_FALSE(findCommand(pluginsMenu(), Command::PluginBase + 2)->isChecked());

    window->onCommand(Command::PluginBase + 1); // Configure of the native plug-in: its own, no dialog
    EXPECT_TRUE(loader->plugins()[0]->initialised());
    EXPECT_EQ(menu->dialog(0), nullptr);
}

TEST_F(PluginMenus, ConfigureOpensOneGeneratedDialogThatSetsTheControls) {
    window->onCommand(Command::PluginBase + 3);
    UI::LadspaDialog* dialog = menu->dialog(1);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Ravlune test effect");
    window->onCommand(Command::PluginBase + 3);
    EXPECT_EQ(menu->dialog(1), dialog) << "one dialog per effect";

    // One editor per input control port, of the kind its hints ask for.
    const auto bypass = dialog->editors(0), gain = dialog->editors(1), steps = dialog->editors(2), cutoff = dialog->editors(3);
    ASSERT_NE(bypass.toggle, nullptr);
    EXPECT_FALSE(bypass.toggle->isChecked());
    ASSERT_NE(gain.slider, nullptr);
    ASSERT_NE(gain.number, nullptr);
    EXPECT_DOUBLE_EQ(gain.number->value(), 1.0);
    EXPECT_EQ(gain.slider->value(), 667) << "1 on a log scale from 0.01 to 10";
    ASSERT_NE(steps.integer, nullptr);
    EXPECT_EQ(steps.integer->minimum(), 1);
    EXPECT_EQ(steps.integer->maximum(), 9);
    EXPECT_EQ(steps.integer->value(), 5);
    ASSERT_NE(cutoff.number, nullptr);
    EXPECT_NEAR(cutoff.number->maximum(), 0.1 * core.dspManager().streamFormat().rate, 0.01);
    EXPECT_EQ(dialog->editors(4).number, nullptr) << "an audio port has no editor";
    EXPECT_EQ(dialog->editors(6).number, nullptr) << "nor an output control";

    // Each editor sets its port at once; slider and number box follow each other.
    gain.number->setValue(0.1);
    EXPECT_NEAR(effect().controls(44100)[1].value, 0.1f, 1e-6);
    EXPECT_EQ(gain.slider->value(), 333);
    gain.slider->setValue(1000);
    EXPECT_NEAR(gain.number->value(), 10.0, 1e-4);
    EXPECT_NEAR(effect().controls(44100)[1].value, 10.0f, 1e-4);
    bypass.toggle->setChecked(true);
    steps.integer->setValue(7);
    EXPECT_EQ(effect().controls(44100)[0].value, 1.0f);
    EXPECT_EQ(effect().controls(44100)[2].value, 7.0f);

    // Kept in the settings under the effect's label.
    loader->writeConfig(settings);
    EXPECT_EQ(settings.getString(u"Plugins/LADSPA/ravlune_fixture/Port2"), fennet::EString(u"7"));

    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    buttons->button(QDialogButtonBox::RestoreDefaults)->click();
    EXPECT_FALSE(bypass.toggle->isChecked());
    EXPECT_EQ(steps.integer->value(), 5);
    EXPECT_DOUBLE_EQ(gain.number->value(), 1.0);
    EXPECT_EQ(effect().controls(44100)[1].value, 1.0f);

    buttons->button(QDialogButtonBox::Close)->click();
    EXPECT_TRUE(pumpUntil([&] { return menu->dialog(1) == nullptr; })) << "closed and gone";
}

class DesktopPlugins : public DesktopTest {};

TEST_F(DesktopPlugins, TheDesktopCoreBuildsTheListFromTheProgramFolder) {
    const std::string plugins = programFolder() + "plugins/";
    std::filesystem::create_directories(plugins);
    std::filesystem::copy_file(RAVLUNE_CROSSFEED_PLUGIN, plugins + "dsp_crossfeed.so",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string ladspa = testsupport::freshFolder("no-ladspa");
    testsupport::ScopedEnv path("LADSPA_PATH", ladspa.c_str());
    settings.setString(u"Plugins/WinampDSP", fennet::EString::fromUtf8(plugins + "dsp_crossfeed.so"));
    {
        UI::Core desktop(core, meta, dialogs, launcher);
        ASSERT_NE(desktop.pluginMenu(), nullptr);
        EXPECT_EQ(desktop.pluginMenu()->plugins().size(), 1u);
        EXPECT_TRUE(desktop.pluginMenu()->plugins()[0].enabled);
        desktop.pluginMenu()->toggle(0);
        desktop.shutdown();
    }
    EXPECT_EQ(settings.getString(u"Plugins/WinampDSP"), fennet::EString(u"")) << "written at shutdown";
    std::filesystem::remove_all(plugins);
}
