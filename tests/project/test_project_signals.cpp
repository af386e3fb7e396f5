#include "project/annotation_models.h"
#include "project/plan_models.h"
#include "project/project_signals.h"
#include "support/test_registry.h"

#include "project/project_manager.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QtTest>

class TestProjectSignals : public QObject
{
    Q_OBJECT

private slots:
    void every_signal_can_be_spied_on();
    void image_sources_travel_intact_data();
    void image_sources_travel_intact();
    void typed_arguments_travel_intact();
    void requests_are_answered_inside_the_emission();

    void adjustments_from_stored_values_data();
    void adjustments_from_stored_values();
    void state_reset_keeps_the_lists();
};

void TestProjectSignals::every_signal_can_be_spied_on()
{
    ProjectSignals signals_object;
    const QMetaObject *meta = signals_object.metaObject();
    QStringList names;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Signal)
            continue;
        names << QString::fromLatin1(method.name());
        // QSignalSpy refuses a signal whose argument types are unknown to the meta-type system.
        QSignalSpy spy(&signals_object, method);
        QVERIFY2(spy.isValid(), method.methodSignature().constData());
    }
    const QStringList expected { "project_loaded", "project_saved", "project_created", "project_state_changed",
        "scene_needs_rebuild", "window_title_needs_update", "image_adjustments_changed", "history_needs_clear",
        "plan_history_needs_clear", "image_panel_needs_reset", "plan_tab_needs_sync", "plan_tab_path_changed",
        "plan_tab_saved_state_changed", "layer_manager_needs_populate", "welcome_message_needs_update",
        "autosave_needs_mark_clean", "scene_visibility_needs_update", "background_image_needs_display",
        "ui_manager_needs_cleanup", "view_manager_needs_cleanup", "toast_warning", "toast_success", "toast_info",
        "request_image_adjustments", "request_background_image_check", "background_image_check_result",
        "request_error_display", "request_export_scene_data" };
    QCOMPARE(names, expected);
}

void TestProjectSignals::image_sources_travel_intact_data()
{
    QTest::addColumn<int>("alternative");
    QTest::newRow("none") << 0;
    QTest::newRow("path") << 1;
    QTest::newRow("image") << 2;
}

void TestProjectSignals::image_sources_travel_intact()
{
    QFETCH(int, alternative);
    QImage image(3, 2, QImage::Format_RGBA8888);
    image.fill(Qt::red);
    const ImageSource source = alternative == 0 ? ImageSource {}
        : alternative == 1                      ? ImageSource { QStringLiteral("C:/photos/façade.jpg") }
                                                : ImageSource { image };

    ProjectSignals signals_object;
    QSignalSpy loaded(&signals_object, &ProjectSignals::project_loaded);
    QSignalSpy display(&signals_object, &ProjectSignals::background_image_needs_display);
    emit signals_object.project_loaded(QStringLiteral("/projets/maison.qvproj"), source);
    emit signals_object.background_image_needs_display(source);

    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded.at(0).at(0).toString(), QStringLiteral("/projets/maison.qvproj"));
    const ImageSource received = loaded.at(0).at(1).value<ImageSource>();
    QCOMPARE(int(received.index()), alternative);
    QCOMPARE(image_source_is_empty(received), alternative == 0);
    QVERIFY(received == source);
    QVERIFY(display.at(0).at(0).value<ImageSource>() == source);
}

void TestProjectSignals::typed_arguments_travel_intact()
{
    ProjectSignals signals_object;
    QSignalSpy adjustments(&signals_object, &ProjectSignals::image_adjustments_changed);
    QSignalSpy sync(&signals_object, &ProjectSignals::plan_tab_needs_sync);
    QSignalSpy error(&signals_object, &ProjectSignals::request_error_display);
    QSignalSpy state(&signals_object, &ProjectSignals::project_state_changed);

    const ImageAdjustmentSettings settings { 1.25, 0.8, true };
    emit signals_object.image_adjustments_changed(settings);
    emit signals_object.plan_tab_needs_sync({});
    const UserError failure = UserError::from_message(QStringLiteral("Archive illisible"), ErrorKind::DamagedArchive);
    emit signals_object.request_error_display(
        failure, QStringLiteral("l'ouverture du projet"), QStringLiteral("Archive Invalide"));
    emit signals_object.project_state_changed(false);

    QCOMPARE(adjustments.at(0).at(0).value<ImageAdjustmentSettings>(), settings);
    QVERIFY(sync.at(0).at(0).value<PlanObjectList>().empty());
    QCOMPARE(error.at(0).at(0).value<UserError>(), failure);
    QCOMPARE(error.at(0).at(1).toString(), QStringLiteral("l'ouverture du projet"));
    QCOMPARE(error.at(0).at(2).toString(), QStringLiteral("Archive Invalide"));
    QCOMPARE(state.at(0).at(0).toBool(), false);
}

void TestProjectSignals::requests_are_answered_inside_the_emission()
{
    ProjectManager manager;
    ProjectSignals *signals_object = manager.project_signals;
    QGraphicsScene scene;
    connect(signals_object, &ProjectSignals::request_export_scene_data, this,
        [&scene](const ExportSceneDataCallback &callback) {
            callback(ExportSceneData { &scene, {}, {}, std::nullopt });
        });
    connect(
        signals_object, &ProjectSignals::request_image_adjustments, this, [](const ImageAdjustmentsCallback &callback) {
            callback(ImageAdjustmentSettings { 2.0, 1.0, false });
        });
    connect(signals_object, &ProjectSignals::request_background_image_check, this,
        [signals_object] { emit signals_object->background_image_check_result(true); });

    QGraphicsScene *answered_scene = nullptr;
    emit signals_object->request_export_scene_data(
        [&answered_scene](const ExportSceneData &data) { answered_scene = data.scene.data(); });
    QCOMPARE(answered_scene, &scene);

    double brightness = 0.0;
    emit signals_object->request_image_adjustments(
        [&brightness](const ImageAdjustmentSettings &settings) { brightness = settings.brightness; });
    QCOMPARE(brightness, 2.0);

    QSignalSpy answer(signals_object, &ProjectSignals::background_image_check_result);
    emit signals_object->request_background_image_check();
    QCOMPARE(answer.size(), 1);
    QCOMPARE(answer.at(0).at(0).toBool(), true);
}

void TestProjectSignals::adjustments_from_stored_values_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<double>("brightness");
    QTest::addColumn<double>("contrast");
    QTest::addColumn<bool>("grayscale");

    QTest::newRow("complete") << R"({"brightness": 1.5, "contrast": 0.5, "grayscale": true})" << 1.5 << 0.5 << true;
    QTest::newRow("whole numbers") << R"({"brightness": 2, "contrast": 0})" << 2.0 << 0.0 << false;
    QTest::newRow("missing keys are neutral") << R"({})" << 1.0 << 1.0 << false;
    QTest::newRow("wrong types are neutral")
        << R"({"brightness": "1.5", "contrast": null, "grayscale": 1})" << 1.0 << 1.0 << false;
    QTest::newRow("not an object") << R"([1.5, 0.5])" << 1.0 << 1.0 << false;
}

void TestProjectSignals::adjustments_from_stored_values()
{
    QFETCH(QString, stored);
    QFETCH(double, brightness);
    QFETCH(double, contrast);
    QFETCH(bool, grayscale);

    const ImageAdjustmentSettings settings
        = ImageAdjustmentSettings::from_json(nlohmann::ordered_json::parse(stored.toStdString()));
    QCOMPARE(settings.brightness, brightness);
    QCOMPARE(settings.contrast, contrast);
    QCOMPARE(settings.grayscale, grayscale);
}

void TestProjectSignals::state_reset_keeps_the_lists()
{
    ProjectState state;
    auto text = std::make_shared<TextModel>();
    text->id = QStringLiteral("t");
    state.records.insert_annotation(text);
    auto wall = std::make_shared<WallModel>();
    wall->id = QStringLiteral("w");
    state.records.insert_plan_object(wall);
    state.records.insert_layer(LayerRecord::make_default());
    state.current_project_path = QStringLiteral("/p.qvproj");
    state.current_image_path = QStringLiteral("/p.png");
    state._original_pil_image_cache = QImage(2, 2, QImage::Format_RGBA8888);
    state.work_is_saved = false;
    state.image_adjustment_settings.contrast = 1.4;

    state.reset_content();
    QVERIFY(state.records.annotations().empty() && state.records.plan_objects().empty()
        && state.records.layers().isEmpty() && !state.records.holds(QStringLiteral("t")));
    QVERIFY(state.current_project_path.isEmpty() && state.current_image_path.isEmpty());
    QVERIFY(state._original_pil_image_cache.isNull());
    QVERIFY(!state.work_is_saved);
    QCOMPARE(state.image_adjustment_settings.contrast, 1.4);

    QCOMPARE(ImageAdjustmentSettings::from_json(ImageAdjustmentSettings { 1.5, 1.0, true }.to_json()),
        (ImageAdjustmentSettings { 1.5, 1.0, true }));
    QCOMPARE(ImageAdjustmentSettings {}.to_json().dump(),
        std::string(R"({"brightness":1.0,"contrast":1.0,"grayscale":false})"));
}

QUORVIN_TEST_MAIN(TestProjectSignals)
#include "test_project_signals.moc"
