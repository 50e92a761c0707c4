#pragma once

// The borrower form: the ten details, the borrower's photo and the two
// identity documents chosen through the window's file picker, with the
// confirm button enabled only while the borrower can be registered.

#include "features/microfinance/BorrowerRules.h"

#include <QCoroTask>
#include <QGraphicsView>
#include <QJsonObject>
#include <QString>

#include <optional>

class QWidget;

namespace kivo {

class AppState;

// Opens the form (titled by the title key, confirmed by the confirm key),
// prefilled from the existing borrower when editing. The result once
// confirmed; nothing when cancelled or closed.
QCoro::Task<std::optional<BorrowerFormResult>> showBorrowerFormDialog(QWidget *context, AppState &state, QString confirmKey,
                                                                      QString titleKey,
                                                                      std::optional<QJsonObject> existing);

// A photo that the wheel (or the zoom buttons of a touchpad) zooms and a drag
// pans, clipped to rounded corners.
class ZoomablePhotoView : public QGraphicsView {
public:
    explicit ZoomablePhotoView(QWidget *parent = nullptr);

    // Shows the image (a null image clears the view).
    void setPhoto(const QImage &image);
    bool hasPhoto() const;
    // Zooms by the factor around the view's centre, between 1x and 8x of the fitted size.
    void zoomBy(double factor);
    double zoom() const { return m_zoom; }

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();

    double m_zoom = 1.0;
};

} // namespace kivo
