/*
 * Records each request of the core to the user interface under one mutex and answers message
 * boxes. A box is logged with its thread and handed to the OnBox hook. It is then answered from
 * the QueueAnswer queue, or else by default from its button type. Status texts go the same way to
 * the OnStatus hook. The getters return copies, so tests can read them while other threads still
 * raise boxes.
 */
#include "FakeUiServices.h"

int FakeUiServices::MessageBox(const std::string& text, unsigned type)
{
    // The hook is copied under the lock and called after the lock is released, so it may call
    // QueueAnswer, Boxes or any other locking member without deadlock.
    std::function<void(const Box&)> hook;
    Box box{text, type, std::this_thread::get_id()};
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_boxes.push_back(box);
        hook = m_hook;
    }
    if (hook)
        hook(box);
    // Locked again to take the answer, so an answer the hook just queued serves this very box.
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_answers.empty()) {
        int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    // With no queued answer, Yes/No and Yes/No/Cancel boxes get IDNO and every other button set
    // gets IDOK.
    unsigned buttons = type & MB_TYPEMASK;
    if (buttons == MB_YESNO || buttons == MB_YESNOCANCEL)
        return IDNO;
    return IDOK;
}

int FakeUiServices::MessageBoxCaption(const std::string& text, const std::string& caption,
                                      unsigned type)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Only boxes with a caption add an entry here; MessageBox then logs the box itself like
        // any other.
        m_captions.push_back(caption);
    }
    return MessageBox(text, type);
}

void FakeUiServices::SetStatusText(const std::string& text)
{
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_status.push_back(text);
        hook = m_statusHook;
    }
    if (hook)
        hook(text);
}

void FakeUiServices::OnStatus(std::function<void(const std::string&)> hook)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_statusHook = std::move(hook);
}

void FakeUiServices::ShowWaitBox(const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_waitTexts.push_back(text);
    m_bWaitShown = true;
}

void FakeUiServices::HideWaitBox()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bWaitShown = false;
}

void FakeUiServices::RedrawMainWindow()
{
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_nRedraws;
}

void FakeUiServices::QueueAnswer(int answer)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_answers.push_back(answer);
}

void FakeUiServices::OnBox(std::function<void(const Box&)> hook)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_hook = std::move(hook);
}

std::vector<FakeUiServices::Box> FakeUiServices::Boxes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_boxes;
}

std::vector<std::string> FakeUiServices::BoxTexts() const
{
    std::vector<std::string> texts;
    for (const auto& box : Boxes())
        texts.push_back(box.text);
    return texts;
}

std::vector<std::string> FakeUiServices::Captions() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_captions;
}

std::vector<std::string> FakeUiServices::StatusTexts() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_status;
}

std::vector<std::string> FakeUiServices::WaitBoxes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_waitTexts;
}

bool FakeUiServices::WaitBoxShown() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bWaitShown;
}

int FakeUiServices::Redraws() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nRedraws;
}

// Queued answers, the hooks, the wait box's shown flag and the unseen-answering flag all survive a
// Clear.
void FakeUiServices::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_boxes.clear();
    m_captions.clear();
    m_status.clear();
    m_waitTexts.clear();
    m_nRedraws = 0;
}

void FakeUiServices::AnswerBoxesUnseen()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bAnswerUnseen = true;
}

bool FakeUiServices::AnsweringUnseen() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bAnswerUnseen;
}
