// The yardstick of the desktop bench: the smallest Qt Widgets program that shows a window with
// one line of CJK text, measured the same way as the desktop program.

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Velmora网络学院学习助手：最小的窗口"));
    label.setWindowTitle(QStringLiteral("velmora-minimal-window"));
    label.resize(560, 600);
    label.show();
    return QApplication::exec();
}
