#pragma once
#include <QImage>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/DibReader.h"

class IUiServices;
class QPainter;

// One picture read from a Windows bitmap file, drawn stretched into any rectangle.
class CDib {
public:
    // Replaces the picture with the file's; on any failure, also for a picture that cannot
    // be shown, "Read error" (OK, no icon of its own) and FALSE, and the picture is empty.
    int Read(IUiServices& ui, const std::string& path);
    int Read(IUiServices& ui, const std::vector<uint8_t>& bytes);
    // Empty picture: FALSE, nothing drawn; else the whole picture stretched into the
    // rectangle at origin with the given size; TRUE.
    int Draw(QPainter& painter, QPoint origin, QSize size) const;
    void Clear();
    bool IsEmpty() const { return m_data.IsEmpty(); }
    const CDibData& Data() const { return m_data; }
    // The picture as an image (a null image when empty).
    const QImage& Image() const { return m_image; }

    // The pixels of `data` as an image; pixels the data does not hold stay black. A null
    // image for a picture that cannot be shown: empty, compressed (run-length), or beyond
    // the largest picture the reader takes.
    static QImage ToImage(const CDibData& data);

private:
    CDibData m_data;
    QImage m_image;
};

// A window that shows one picture over its whole client area; closing it only hides it.
class CBitmapWnd : public QWidget {
    Q_OBJECT
public:
    explicit CBitmapWnd(QWidget* parent = nullptr);
    CDib m_Dib;
    // Hides the window; the window itself stays.
    bool DestroyWindow();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
