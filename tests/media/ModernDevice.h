#pragma once

#include "demo/ModernDemo.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace lumidrop::test {

// The modern demo device, made once per test program (encoding its HEIC files takes seconds).
class ModernDevice {
public:
    static const ModernDevice& get() {
        static const ModernDevice device;
        return device;
    }
    const ModernDemoDevice& demo() const { return *demo_; }
    const QString& root() const { return root_; }
    bool ok() const { return ok_; }

    const ModernDemoAsset& asset(int number) const {
        for (const ModernDemoAsset& a : demo_->assets())
            if (a.number == number)
                return a;
        throw std::out_of_range("no such demo asset");
    }

private:
    ModernDevice() : demo_(std::make_unique<ModernDemoDevice>()) {
        root_ = dir_.path() + "/device";
        QString error;
        ok_ = demo_->write(root_, &error);
        if (!ok_)
            ADD_FAILURE() << error.toStdString();
    }
    QTemporaryDir dir_;
    std::unique_ptr<ModernDemoDevice> demo_;
    QString root_;
    bool ok_ = false;
};

}  // namespace lumidrop::test
