#include <fmt/format.h>
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/core/ProgramHelp.h"
#include "app/ui/ProgramFonts.h"
#include "app/ui/ShutdownWatch.h"
#include "app/ui/SingleInstance.h"
#include "app/ui/TStartUp.h"
#include "app/ui/TSvProMaster.h"
#include "app/ui/report/ScriptedPrint.h"
#include "platform/qt/LogindShutdownBlocker.h"
#include "platform/Version.h"
#include "platform/qt/QtSettingsStore.h"
#include "texts/LangText.h"

int main(int argc, char* argv[]) {
  // Before any thread exists, so that every thread inherits the blocked
  // signals and only the signalfd sees them.
  const int signalFd = sv::ShutdownWatch::BlockSignals();

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // Answered before anything starts: no window, no lock, no settings.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(sv::Sv2019HelpText().c_str(), stdout);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::fputs((std::string("Sv2019 ") + sv::kVersionString + "\n").c_str(), stdout);
    return 0;
  }
  // A scripted print needs no screen and leaves a running program alone.
  const bool scriptedPrint = sv::IsScriptedPrint(args);
  if (scriptedPrint) qputenv("QT_QPA_PLATFORM", "offscreen");

  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Orvant Soft"));
  QApplication::setApplicationName(QStringLiteral("Sonvera2019"));

  if (scriptedPrint) {
    sv::QtSettingsStore store;
    sv::ProgramSettings entry;
    sv::LoadStartSettings(store, entry);
    sv::SetCurrentLanguage(entry.lang == sv::kLangGerman ? sv::kLangGerman : sv::kLangEnglish);
    sv::InstallFontSubstitutes();
    return sv::RunScriptedPrint(args);
  }

  // One program per user: a second start shows the first and ends.
  sv::SingleInstance instance;
  if (instance.Claim() == sv::SingleInstance::Role::Second) {
    std::fputs("Sv2019: already running; the running program was asked to show itself\n", stderr);
    return 0;
  }

  // The language and layout before the first window.
  {
    sv::QtSettingsStore store;
    sv::ProgramSettings entry;
    sv::LoadStartSettings(store, entry);
    sv::SetCurrentLanguage(
        sv::ChooseStartLanguage(entry.lang == sv::kLangGerman || entry.lang == sv::kLangEnglish
                                    ? std::optional<int>(entry.lang)
                                    : std::nullopt));
  }
  sv::InstallFontSubstitutes();
  QApplication::setApplicationDisplayName(QString::fromStdString(sv::GetLangText(101)));

  // The splash window while the main window is made.
  auto splash = std::make_unique<sv::TStartUp>();
  splash->show();
  splash->raise();
  QApplication::processEvents();

  sv::LogindShutdownBlocker blocker;
  sv::TSvProMaster window;
  sv::ShutdownWatch watch(signalFd);
  QObject::connect(&watch, &sv::ShutdownWatch::endSession, &window,
                   &sv::TSvProMaster::EndSessionNow);
  QObject::connect(&instance, &sv::SingleInstance::showRequested, &window,
                   &sv::TSvProMaster::BringToFront);
  QObject::connect(&window, &sv::TSvProMaster::firstShown, &window, [] {
    // A line scripts wait for (start-up timing, the end-to-end test).
    std::fputs("Sv2019: main window shown\n", stdout);
    std::fflush(stdout);
  });

  sv::TSvProMaster::StartParts parts;
  parts.arguments = args;
  parts.blocker = &blocker;
  const bool started = window.Start(parts);
  splash.reset();
  if (!started) return 1;
  // Ended during the start (a signal while a start-up dialog was open):
  // everything is saved already, and no event loop would end again.
  if (window.Ended()) return 0;
  window.show();
  return QApplication::exec();
}
