// The baseline of the start-up benchmark: the least a Qt Quick program does
// before its first frame, one window with one rectangle and one text, at the
// size the application's window has.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Window
Window {
    width: 1280
    height: 720
    visible: true
    color: "#f4f6fb"
    Rectangle {
        x: 40; y: 40; width: 320; height: 120; radius: 12
        color: "#3a6df0"
        Text { anchors.centerIn: parent; text: "Minimal"; color: "white"; font.pixelSize: 24 }
    }
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
