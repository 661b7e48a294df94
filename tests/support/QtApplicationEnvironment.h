#pragma once

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace skyvane::test {

// One QApplication for a whole test program, on the platform the runner selects (offscreen). A
// program registers it once, with its own name:
//   ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment("SkyvaneShellTests"));
class QtApplicationEnvironment : public ::testing::Environment {
public:
    explicit QtApplicationEnvironment(std::string name) : m_name(std::move(name)) {}

    void SetUp() override {
        // The application keeps references to the count and the arguments: they live here.
        m_argv[0] = m_name.data();
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::string m_name;
    int m_argc = 1;
    char* m_argv[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> m_app;
};

} // namespace skyvane::test
