/*
 * Serves as the entry point of the GUI test binary. It creates one QApplication and registers a
 * gtest listener that gives each test its own temporary folder. At the start of a test, the
 * listener creates the folder and opens a scoped trace, so every failure message names the folder.
 * At the end, it closes the trace and keeps the folder only if it has files and the test failed or
 * FENNICK_KEEP_SHOTS is set. TestFolder() reads the current path through the global listener
 * pointer.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "TestFolder.h"

namespace {

// Gives each test its own temporary folder, named in the test's failure messages.
class TestFolders : public ::testing::EmptyTestEventListener {
public:
    QString Path() const { return m_dir ? m_dir->path() : QString(); }

private:
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        QString name = QString("%1.%2").arg(test.test_suite_name(), test.name());
        // Names of parameterised tests contain '/', which would otherwise turn the folder template
        // into a nested path.
        name.replace('/', '_');  // parameterised tests
        // QTemporaryDir replaces the trailing XXXXXX with random characters, so repeated runs of
        // one test get distinct folders.
        m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/fennick-" + name + "-XXXXXX");
        const std::string path = Path().toStdString();
        if (!m_dir->isValid())
            ADD_FAILURE() << "no temporary folder " << path << ": "
                          << m_dir->errorString().toStdString();
        // The trace stays alive from test start to test end, so gtest appends the path to every
        // failure raised in between.
        m_trace = std::make_unique<::testing::ScopedTrace>(
            __FILE__, __LINE__, "the test's folder (screenshots): " + path);
    }
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        m_trace.reset();
        // An empty folder is always removed, even when the test failed.
        const bool empty = QDir(Path()).isEmpty();
        if (!empty && (test.result()->Failed() || std::getenv("FENNICK_KEEP_SHOTS"))) {
            // Without this call, the reset below would delete the folder along with its
            // screenshots.
            m_dir->setAutoRemove(false);
            std::printf("Screenshots of %s.%s kept in %s\n", test.test_suite_name(), test.name(),
                        Path().toLocal8Bit().constData());
        }
        m_dir.reset();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<::testing::ScopedTrace> m_trace;
};

// Raw pointer kept only for TestFolder(); Append hands ownership to gtest.
TestFolders* g_folders = nullptr;  // owned by gtest's listener list

} // namespace

QString TestFolder()
{
    // Outside a test m_dir is null, so the path is empty and the call records a failure.
    const QString path = g_folders ? g_folders->Path() : QString();
    if (path.isEmpty())
        ADD_FAILURE() << "no test folder: not inside a test";
    return path;
}

// One QApplication for every GUI test; offscreen unless the environment chooses otherwise.
int main(int argc, char** argv)
{
    // The last argument 0 keeps any QT_QPA_PLATFORM already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Appended before RUN_ALL_TESTS, so OnTestStart and OnTestEnd run for every test.
    g_folders = new TestFolders;
    ::testing::UnitTest::GetInstance()->listeners().Append(g_folders);
    return RUN_ALL_TESTS();
}
