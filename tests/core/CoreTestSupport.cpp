#include "CoreTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "core/RavluneCore.h"

namespace coretest {

namespace {
// Each record: key, NUL, value, NUL (values may hold line breaks).
void writeSeen(int fd, const Seen& seen) {
    std::string data;
    for (const auto& [key, value] : seen) {
        data += key;
        data += '\0';
        data += value;
        data += '\0';
    }
    for (size_t done = 0; done < data.size();) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

Seen readSeen(int fd) {
    std::string data;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) data.append(buf, static_cast<size_t>(n));
    Seen seen;
    for (size_t pos = 0; pos < data.size();) {
        size_t keyEnd = data.find('\0', pos);
        size_t valueEnd = keyEnd == std::string::npos ? keyEnd : data.find('\0', keyEnd + 1);
        if (valueEnd == std::string::npos) break;
        seen[data.substr(pos, keyEnd - pos)] = data.substr(keyEnd + 1, valueEnd - keyEnd - 1);
        pos = valueEnd + 1;
    }
    return seen;
}
} // namespace

CoreRun runCore(const CoreRunOptions& options, const std::function<void(RavluneCore&, Seen&)>& scenario) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    std::fflush(nullptr); // nothing buffered in the parent is written twice
    pid_t pid = ::fork();
    if (pid < 0) return {};
    if (pid == 0) {
        ::close(fds[0]);
        const std::string home = options.home.empty() ? options.programFolder : options.home;
        ::setenv("RAVLUNE_HOME", options.programFolder.c_str(), 1);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 0); // a core that starts the player must not need a sound card
        if (!options.workDir.empty() && ::chdir(options.workDir.c_str()) != 0) std::_Exit(90);
        RavluneCore& core = RavluneCore::instance();
        Seen seen;
        if (scenario) scenario(core, seen);
        writeSeen(fds[1], seen);
        ::close(fds[1]);
        if (!options.leaveThroughExit) RavluneCore::shutdown();
        std::exit(0);
    }
    ::close(fds[1]);
    CoreRun run;
    run.seen = readSeen(fds[0]);
    ::close(fds[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid)
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

std::string defaultSettingsFile(const std::string& recordingPath) {
    std::string file = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>

<Ravlune target="Ravlune Radio" version="v0.4.4">
   <AutoUpdate>
      <AskOnStartup type="bool">true</AskOnStartup>
      <AutoUpdateDelay type="int">86400</AutoUpdateDelay>
      <DownloadPage type="string">https://ravlune-radio.org/download/</DownloadPage>
      <Endpoint type="string">directory</Endpoint>
      <Presets type="bool">true</Presets>
      <RavluneVersion type="bool">true</RavluneVersion>
   </AutoUpdate>
   <Directory>
      <Address type="string">https://all.api.radio-browser.info</Address>
      <WebPage type="string">https://www.radio-browser.info/</WebPage>
   </Directory>
   <General>
      <AlwaysOnTop type="bool">false</AlwaysOnTop>
      <AutoPlayOnStart type="bool">false</AutoPlayOnStart>
      <BalloonTooltip type="bool">true</BalloonTooltip>
      <DisablePopups type="bool">true</DisablePopups>
      <Editor type="string">xdg-open</Editor>
      <FadeOut type="bool">true</FadeOut>
      <IRCString type="string">/me is listening to (%track%) at (%title%) using %version%</IRCString>
      <IconPath type="string"></IconPath>
      <KeepReconnecting type="bool">true</KeepReconnecting>
      <LanguageFile type="string">languages\lang.english.xml</LanguageFile>
      <LanguageSelected type="bool">false</LanguageSelected>
      <PersistentTrayIcon type="bool">true</PersistentTrayIcon>
      <Proxy type="string"></Proxy>
      <ProxyPort type="int">0</ProxyPort>
      <ReconnectRetries type="int">3</ReconnectRetries>
      <RestartRetries type="int">2</RestartRetries>
      <StartHidden type="bool">false</StartHidden>
      <TrayOnClose type="bool">false</TrayOnClose>
      <TrayOnMinimize type="bool">false</TrayOnMinimize>
      <UseSystemProxy type="bool">false</UseSystemProxy>
   </General>
   <Meta>
      <TitleCharset type="string">auto</TitleCharset>
   </Meta>
   <PeakMeter>
      <AdjustByVolume type="bool">false</AdjustByVolume>
      <ColorA type="color">f6f4d8</ColorA>
      <ColorB type="color">eeaa19</ColorB>
      <ColorC type="color">303030</ColorC>
      <Enabled type="bool">true</Enabled>
      <UpdateInterval type="int">15</UpdateInterval>
   </PeakMeter>
   <Recording>
      <DateFormat type="string">%Y%m%d</DateFormat>
      <Enabled type="bool">false</Enabled>
      <FilePattern type="string">%title%\%track%</FilePattern>
      <LameBitrate type="int">128</LameBitrate>
      <LameContinuous type="bool">false</LameContinuous>
      <LameEncodeAac type="bool">false</LameEncodeAac>
      <LameEncodeOgg type="bool">false</LameEncodeOgg>
      <MaxBuffer type="int">10485760</MaxBuffer>
      <Path type="string">@RECORDING_PATH@</Path>
      <RecMode type="int">0</RecMode>
      <SplitTracks type="bool">true</SplitTracks>
      <TimeFormat type="string">%H%M%S</TimeFormat>
      <WriteTags type="bool">true</WriteTags>
   </Recording>
   <Session>
      <LogPosition type="point">-32000,-32000</LogPosition>
      <MaxHistoryLength type="int">5</MaxHistoryLength>
      <Position type="point">-32000,-32000</Position>
      <Volume type="int">100</Volume>
   </Session>
   <Sound>
      <BufferSize type="int">5000</BufferSize>
      <Compressor type="bool">false</Compressor>
      <PlayOnDevices type="string">1</PlayOnDevices>
      <StereoSeparation type="int">0</StereoSeparation>
      <SwapChannels type="bool">false</SwapChannels>
   </Sound>
</Ravlune>
)";
    const std::string marker = "@RECORDING_PATH@";
    return file.replace(file.find(marker), marker.size(), recordingPath);
}

} // namespace coretest
