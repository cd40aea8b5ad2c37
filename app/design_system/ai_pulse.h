#pragma once
// The animated emblem shown while an AI is at work: a glowing orb with a
// wave line across it, framed by orbit and expanding rings (a request on its
// way) or a slowly turning sphere of linked points (an AI working or
// serving), in the engine's colours, on a 6-second loop, drawn additively.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace casoru {

enum class AiPulseRole { sender, server };
enum class AiPulseEngine { local, claude };

struct AiPulsePalette {
    QColor coreInner, coreOuter;
    std::array<QColor, 3> blobs;
    QColor accent, wave, glow;
    std::array<QColor, 4> nodes;
    QString label;
    static const AiPulsePalette& of(AiPulseEngine engine);
};

// One point of the sphere on the unit sphere, with its twinkle seed.
struct AiPulsePoint {
    double x, y, z, seed;
};

// Where everything goes for a square, a role, the caption flag and a phase
// (0..1 of the loop); pure, so tests reach it without painting.
struct AiPulseLayout {
    double a = 0;  // the square's smaller side
    QPointF centre;
    double orbRadius = 0;
    bool large = false;   // a >= 120
    bool sphere = false;  // the server role on a large square
    double sphereRadius = 0;
    int waveLines = 0;
    double waveAmplitude = 0;
    double waveWidth = 0;
    double captionTop = 0;   // top of the first caption line
    double captionSize = 0;  // first line, 13..30
    double labelSize = 0;    // second line, 10..16
    int dots = 1;            // 1, 2 or 3 after the caption text

    static AiPulseLayout compute(AiPulseRole role, double width, double height, bool showCaption, double phase);
};

class CasoruAiPulse : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(CasoruAiPulseItem)
    Q_PROPERTY(QString role READ roleName WRITE setRoleName NOTIFY changed)        // "sender" | "server"
    Q_PROPERTY(QString engine READ engineName WRITE setEngineName NOTIFY changed)  // "local" | "claude"
    Q_PROPERTY(bool showCaption READ showCaption WRITE setShowCaption NOTIFY changed)
    Q_PROPERTY(QString caption READ caption WRITE setCaption NOTIFY changed)
    // An invalid colour draws no backdrop.
    Q_PROPERTY(QColor backdrop READ backdrop WRITE setBackdrop NOTIFY changed)
    // Position in the 6 s loop, 0..1 (tests and screenshots set it).
    Q_PROPERTY(qreal phase READ phase WRITE setPhase NOTIFY phaseChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(QString captionLine READ captionLine NOTIFY phaseChanged)
    Q_PROPERTY(QString engineLine READ engineLine NOTIFY changed)
public:
    static constexpr int kLoopMs = 6000;

    explicit CasoruAiPulse(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    AiPulseRole role() const { return role_; }
    QString roleName() const;
    void setRoleName(const QString& r);
    AiPulseEngine engine() const { return engine_; }
    QString engineName() const;
    void setEngineName(const QString& e);
    bool showCaption() const { return showCaption_; }
    void setShowCaption(bool on);
    QString caption() const { return caption_; }
    void setCaption(const QString& c);
    QColor backdrop() const { return backdrop_; }
    void setBackdrop(const QColor& c);
    qreal phase() const { return phase_; }
    void setPhase(qreal p);
    bool running() const { return loop_.state() == QAbstractAnimation::Running; }
    void setRunning(bool on);

    // The first caption line with its dots, and the engine line.
    QString captionLine() const;
    QString engineLine() const;

    static const QList<AiPulsePoint>& sphere();
    // Paints one frame into `painter` for a square of `size` (the paint path
    // without the item, for benchmarks).
    void paintFrame(QPainter* painter, QSizeF size) const;

signals:
    void changed();
    void phaseChanged();
    void runningChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    AiPulseRole role_ = AiPulseRole::server;
    AiPulseEngine engine_ = AiPulseEngine::local;
    bool showCaption_ = false;
    QString caption_;
    QColor backdrop_;
    qreal phase_ = 0;
    bool started_ = false;
    QVariantAnimation loop_;
};

}  // namespace casoru
