// Not compiled: the shapes the await check must catch (each line marked
// "caught") beside the shapes it must let through. The check's test fails
// when the two sets differ.
QCoro::Task<void> planted(Store& store, Record record, bool shown)
{
    if (co_await store.save(record))  // caught
        co_return;
    if (!co_await store.save(record)) {  // caught
    }
    while (co_await store.more())  // caught
        ;
    switch (co_await store.kind()) {  // caught
    }
    if (const std::optional<QString> got = co_await store.name())  // caught
        ;
    if (shown
        && co_await store.save(record))  // caught
        ;
    for (const Record& row : co_await store.all())  // caught
        ;
    const bool yes = shown && co_await ask(q);  // caught
    const bool no = shown || co_await ask(q);  // caught
    const int pick = shown ? co_await store.count() : 0;  // caught
    const bool negated = !co_await store.save(record);  // caught
    co_await clearFor(co_await activeUserId());  // caught
    co_await qCoro(process).waitFor(std::chrono::seconds(co_await store.count()));  // caught
    log(shown && ready(), [&]() -> QCoro::Task<void> { co_await store.save(record); });

    const bool ok = co_await store.save(record);
    if (ok)
        co_return;
    auto&& all = co_await store.all();
    const bool both = (shown && ok) + co_await store.count();
    co_await qCoro(process).waitForStarted(std::chrono::seconds(10));
    call(shown && ok, co_await store.count());
    const QString text = "if (co_await x)";  // a string, not code
    // if (co_await x) in a comment
    if (ok)
        co_await store.save(record);
    for (int i = 0; i < 3; ++i)
        co_await store.save(record);
}
