// The program as `scripts/run` builds it against the demo platform, for the tests that drive the
// real window: the demo platform listens on a port of its own for each test, so its addresses
// cannot be compiled in. Each build setting named ZEVURAR_E2E_SETTING_<KEY> in the environment
// replaces the compiled one before anything reads it. Built for tests only; never shipped.
#include "host_main.h"
#include "utils/compile_time_env.h"

#include <QProcessEnvironment>

int main(int argc, char** argv) {
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString prefix = QStringLiteral("ZEVURAR_E2E_SETTING_");
    QHash<QString, QString> settings = CompileTimeEnv::compiledValues();
    for (const QString& name : environment.keys())
        if (name.startsWith(prefix))
            settings.insert(name.mid(prefix.size()), environment.value(name));
    const CompileTimeEnv::Override demo(std::move(settings));
    return runHost(argc, argv);
}
