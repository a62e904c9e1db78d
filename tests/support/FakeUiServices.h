#pragma once
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/UiServices.h"

// Records everything the core asks of the user interface and answers message boxes from a
// script (default: IDOK for OK boxes, IDNO for questions).
class FakeUiServices : public IUiServices {
public:
    struct Box {
        std::string text;
        unsigned type;
        std::thread::id thread;
    };

    int MessageBox(const std::string& text, unsigned type) override;
    int MessageBoxCaption(const std::string& text, const std::string& caption,
                          unsigned type) override;
    void SetStatusText(const std::string& text) override;
    void ShowWaitBox(const std::string& text) override;
    void HideWaitBox() override;
    void RedrawMainWindow() override;
    void AnswerBoxesUnseen() override;

    // Answers for the next boxes, in order.
    void QueueAnswer(int answer);
    // Called for every box before it is answered (may inspect state or queue answers).
    void OnBox(std::function<void(const Box&)> hook);
    // Called with every status text once it is recorded.
    void OnStatus(std::function<void(const std::string&)> hook);

    std::vector<Box> Boxes() const;
    std::vector<std::string> BoxTexts() const;
    std::vector<std::string> Captions() const;  // of the boxes shown with a caption of their own
    std::vector<std::string> StatusTexts() const;
    std::vector<std::string> WaitBoxes() const;  // every text shown in the wait box
    bool WaitBoxShown() const;
    bool IsWaitBoxShown() const override { return WaitBoxShown(); }
    bool AnsweringUnseen() const;  // AnswerBoxesUnseen was called
    int Redraws() const;
    void Clear();

private:
    mutable std::mutex m_lock;  // guards every member below
    std::deque<int> m_answers;
    std::function<void(const Box&)> m_hook;
    std::function<void(const std::string&)> m_statusHook;
    std::vector<Box> m_boxes;
    std::vector<std::string> m_captions;
    std::vector<std::string> m_status;
    std::vector<std::string> m_waitTexts;
    bool m_bWaitShown = false;
    bool m_bAnswerUnseen = false;
    int m_nRedraws = 0;
};
