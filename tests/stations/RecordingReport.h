#pragma once
// An update report that records what the jobs tell the user, for the updater tests.

#include <mutex>
#include <string>
#include <vector>

#include "fennet/EString.h"
#include "stations/UpdateReportInterface.h"

class RecordingReport : public UI::UpdateReportInterface {
public:
    struct Box {
        std::string caption;
        std::string text;
        std::string address; // offerDownload only
    };

    void showMessage(const fennet::EString& caption, const fennet::EString& text) override {
        std::lock_guard<std::mutex> guard(lock_);
        boxes_.push_back({caption.toUtf8(), text.toUtf8(), {}});
    }
    void offerDownload(const fennet::EString& caption, const fennet::EString& text,
                       const fennet::EString& address) override {
        std::lock_guard<std::mutex> guard(lock_);
        offers_.push_back({caption.toUtf8(), text.toUtf8(), address.toUtf8()});
    }
    void addLogLine(const fennet::EString& text) override {
        std::lock_guard<std::mutex> guard(lock_);
        log_.push_back(text.toUtf8());
    }
    void presetsReplaced() override {
        std::lock_guard<std::mutex> guard(lock_);
        ++replaced_;
    }

    std::vector<Box> boxes() const { std::lock_guard<std::mutex> g(lock_); return boxes_; }
    std::vector<Box> offers() const { std::lock_guard<std::mutex> g(lock_); return offers_; }
    std::vector<std::string> log() const { std::lock_guard<std::mutex> g(lock_); return log_; }
    int replaced() const { std::lock_guard<std::mutex> g(lock_); return replaced_; }
    // The texts of the boxes shown, in order.
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const Box& b : boxes()) texts.push_back(b.text);
        return texts;
    }

private:
    mutable std::mutex lock_;
    std::vector<Box> boxes_;
    std::vector<Box> offers_;
    std::vector<std::string> log_;
    int replaced_ = 0;
};
