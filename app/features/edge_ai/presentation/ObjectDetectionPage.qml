import Casoru.Features

// Objects found on a photo, each labelled with what it is.
DetectionPageView {
    objectName: "ObjectDetectionPage"
    kind: DetectionPageState.Objects
    tint: "#EF5DA8"
}
