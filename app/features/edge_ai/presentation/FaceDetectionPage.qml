import Casoru.Features

// Faces found on a photo, each named when it is an enrolled person.
DetectionPageView {
    objectName: "FaceDetectionPage"
    kind: DetectionPageState.Faces
    tint: "#22B07D"
}
