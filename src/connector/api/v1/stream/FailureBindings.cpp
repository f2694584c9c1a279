// The standard failure classes, in which the failure of a FAILED task response travels.
#include <typeinfo>

#include "connector/api/v1/stream/Bindings.h"
#include "connector/api/v1/stream/ThrowableValue.h"
#include "platform/objectstream/ObjectBinding.h"
#include "platform/objectstream/ObjectReader.h"

namespace connector::api::v1::stream::bindings {

namespace {

using os::FieldValues;
using os::ObjectReader;
using os::ObjectWriter;

constexpr std::uint8_t WITH_WRITE_METHOD = os::SC_SERIALIZABLE | os::SC_WRITE_METHOD;

// One element of a stack trace while it is read.
class StackTraceElementObject final : public lang::Object {
  public:
    explicit StackTraceElementObject(StackTraceElement element) : element(std::move(element)) {}
    std::string_view javaClassName() const noexcept override {
        return "java.lang.StackTraceElement";
    }
    StackTraceElement element;
};

// A stack trace array while it is read.
class StackTraceObject final : public lang::Object {
  public:
    explicit StackTraceObject(std::vector<StackTraceElement> elements)
        : elements(std::move(elements)) {}
    std::string_view javaClassName() const noexcept override {
        return "[Ljava.lang.StackTraceElement;";
    }
    std::vector<StackTraceElement> elements;
};

const os::ObjectBinding<StackTraceElementObject>& stackTraceElement() {
    static const os::ObjectBinding<StackTraceElementObject> binding(
        ownClass("java.lang.StackTraceElement", 6992337162326171013LL,
                 {{'I', "lineNumber", ""},
                  {'L', "declaringClass", "Ljava/lang/String;"},
                  {'L', "fileName", "Ljava/lang/String;"},
                  {'L', "methodName", "Ljava/lang/String;"}}),
        [](ObjectWriter& out, const StackTraceElementObject& e) {
            out.writeInt(e.element.lineNumber);
            writeText(out, e.element.declaringClass);
            writeText(out, e.element.fileName);
            writeText(out, e.element.methodName);
        },
        [](const FieldValues& f) -> lang::Ref {
            return std::make_shared<const StackTraceElementObject>(
                StackTraceElement{textField(f, 1, "StackTraceElement.declaringClass"),
                                  textField(f, 3, "StackTraceElement.methodName"),
                                  textField(f, 2, "StackTraceElement.fileName"), f.getInt(0)});
        });
    return binding;
}

class StackTraceArrayBinding final : public os::ClassBinding {
  public:
    StackTraceArrayBinding()
        : ClassBinding(Shape{"[Ljava.lang.StackTraceElement;",
                            163864874655228473LL,
                            os::SC_SERIALIZABLE,
                            {},
                            nullptr,
                            os::ClassKind::Array}) {}

    void writeElements(ObjectWriter& out, const std::vector<StackTraceElement>& elements) const {
        out.beginArray(*this, nullptr, static_cast<std::int32_t>(elements.size()));
        for (const StackTraceElement& e : elements) {
            out.beginObject(stackTraceElement(), nullptr);
            out.writeInt(e.lineNumber);
            writeText(out, e.declaringClass);
            writeText(out, e.fileName);
            writeText(out, e.methodName);
        }
    }

    lang::Ref readArray(ObjectReader& in, std::int32_t length) const override {
        in.requireElements(length, 1);
        std::vector<StackTraceElement> elements;
        for (std::int32_t i = 0; i < length; ++i) {
            const lang::Ref element = in.readObject();
            auto* typed = dynamic_cast<const StackTraceElementObject*>(element.get());
            if (!typed)
                throw os::InvalidObjectException(
                    "stack trace element " + std::to_string(i) + " is " +
                    (element ? std::string(element->javaClassName()) : std::string("absent")));
            elements.push_back(typed->element);
        }
        return std::make_shared<const StackTraceObject>(std::move(elements));
    }
};

const StackTraceArrayBinding& stackTraceArray() {
    static const StackTraceArrayBinding binding;
    return binding;
}

// java.util.ArrayList, read into a list; written only empty, as a failure's list of
// suppressed failures.
class ArrayListBinding final : public os::ClassBinding {
  public:
    ArrayListBinding()
        : ClassBinding(Shape{"java.util.ArrayList",
                            8683452581122892189LL,
                            WITH_WRITE_METHOD,
                            {{'I', "size", ""}},
                            nullptr}) {}

    // A new list of the elements; returns its handle.
    std::int32_t writeNew(ObjectWriter& out,
                          const std::vector<ThrowableValue::Ptr>& elements) const {
        const std::int32_t handle = out.beginObject(*this, nullptr);
        const auto size = static_cast<std::uint32_t>(elements.size());
        out.writeInt(static_cast<std::int32_t>(size));
        const std::uint8_t capacity[4] = {
            static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
            static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
        out.writeBlockData(capacity);
        for (const auto& element : elements) out.writeObject(element);
        out.writeEndBlockData();
        return handle;
    }

    void readCustomData(ObjectReader& in, FieldValues& values) const override {
        const std::int32_t size = values.getInt(0);
        if (size < 0) throw os::InvalidObjectException("Invalid size: " + std::to_string(size));
        in.readBlockInt();  // the capacity, of no use to us
        in.requireElements(size, 1);
        std::vector<lang::Ref> elements;
        elements.reserve(static_cast<std::size_t>(size < 1024 ? size : 1024));
        for (std::int32_t i = 0; i < size; ++i) {
            lang::Ref element = in.readObject();
            if (!element)
                throw os::InvalidObjectException("java.util.ArrayList with an absent element");
            elements.push_back(std::move(element));
        }
        values.built = lang::List::of(std::move(elements));
    }

    lang::Ref construct(FieldValues& values) const override { return std::move(values.built); }
};

const ArrayListBinding& arrayList() {
    static const ArrayListBinding binding;
    return binding;
}

const os::ClassBinding& unmodifiableCollection() {
    static const os::ObjectBinding<lang::List> binding(
        ownClass("java.util.Collections$UnmodifiableCollection", 1820017752578914078LL,
                 {{'L', "c", "Ljava/util/Collection;"}}),
        nullptr, [](const FieldValues& f) -> lang::Ref {
            auto list = field<lang::List>(f, 0, "Collections$UnmodifiableCollection.c",
                                          "java.util.ArrayList");
            if (!list)
                throw os::InvalidObjectException("unmodifiable collection without its collection");
            return list;
        });
    return binding;
}

const os::ClassBinding& unmodifiableList() {
    static const os::ObjectBinding<lang::List> binding(
        ownClass("java.util.Collections$UnmodifiableList", -283967356065247728LL,
                 {{'L', "list", "Ljava/util/List;"}}, &unmodifiableCollection()),
        nullptr, [](const FieldValues& f) -> lang::Ref {
            auto list =
                field<lang::List>(f, 1, "Collections$UnmodifiableList.list", "java.util.ArrayList");
            if (!list)
                list = field<lang::List>(f, 0, "Collections$UnmodifiableCollection.c",
                                         "java.util.ArrayList");
            if (!list) throw os::InvalidObjectException("unmodifiable list without its list");
            return list;
        });
    return binding;
}

class FailureBinding final : public os::ClassBinding {
  public:
    FailureBinding(std::string_view name, std::int64_t serialVersion, std::uint8_t flags,
                   std::vector<os::FieldInfo> fields, const ClassBinding* super)
        : ClassBinding(Shape{std::string(name), serialVersion, flags, std::move(fields), super}) {}

    void write(ObjectWriter& out, const lang::Ref& object) const override;
    lang::Ref construct(FieldValues& values) const override;
    bool acceptsSelfReference() const noexcept override { return true; }
};

const FailureBinding& throwable() {
    static const FailureBinding binding(ThrowableValue::THROWABLE, -3042686055658047285LL,
                                        WITH_WRITE_METHOD,
                                        {{'L', "cause", "Ljava/lang/Throwable;"},
                                         {'L', "detailMessage", "Ljava/lang/String;"},
                                         {'[', "stackTrace", "[Ljava/lang/StackTraceElement;"},
                                         {'L', "suppressedExceptions", "Ljava/util/List;"}},
                                        nullptr);
    return binding;
}

const FailureBinding& exception() {
    static const FailureBinding binding(ThrowableValue::EXCEPTION, -3387516993124229948LL,
                                        os::SC_SERIALIZABLE, {}, &throwable());
    return binding;
}

const FailureBinding& runtimeException() {
    static const FailureBinding binding(ThrowableValue::RUNTIME_EXCEPTION, -7034897190745766939LL,
                                        os::SC_SERIALIZABLE, {}, &exception());
    return binding;
}

const FailureBinding& bindingOf(std::string_view className) {
    if (className == ThrowableValue::THROWABLE) return throwable();
    if (className == ThrowableValue::EXCEPTION) return exception();
    return runtimeException();
}

void FailureBinding::write(ObjectWriter& out, const lang::Ref& object) const {
    const auto& failure = static_cast<const ThrowableValue&>(*object);
    const FailureBinding& cls = bindingOf(failure.javaClassName());
    const std::int32_t handle = out.beginObject(cls, object);
    if (failure.causeIsSelf())
        out.writeReference(handle);
    else
        out.writeObject(failure.getCause());
    writeText(out, failure.getMessage());
    stackTraceArray().writeElements(out, failure.getStackTrace());
    // An unmodifiable list whose `c` and `list` name one array list.
    out.beginObject(unmodifiableList(), nullptr);
    const std::int32_t list = arrayList().writeNew(out, failure.getSuppressed());
    out.writeReference(list);
    out.writeEndBlockData();  // Throwable's own write method adds nothing to its fields
}

lang::Ref FailureBinding::construct(FieldValues& values) const {
    const lang::Ref& causeField = values.getObject(0);
    const bool causeIsSelf = causeField == ObjectReader::selfReference();
    ThrowableValue::Ptr cause;
    if (!causeIsSelf)
        cause = field<ThrowableValue>(values, 0, "Throwable.cause", "java.lang.Throwable");
    std::vector<StackTraceElement> stackTrace;
    if (auto trace = field<StackTraceObject>(values, 2, "Throwable.stackTrace",
                                             "[Ljava.lang.StackTraceElement;"))
        stackTrace = trace->elements;
    std::vector<ThrowableValue::Ptr> suppressed;
    if (auto list =
            field<lang::List>(values, 3, "Throwable.suppressedExceptions", "java.util.List")) {
        for (const auto& element : *list) {
            auto typed = std::dynamic_pointer_cast<const ThrowableValue>(element);
            if (!typed)
                wrongClass(*element, "Throwable.suppressedExceptions", "java.lang.Throwable");
            suppressed.push_back(std::move(typed));
        }
    }
    return std::make_shared<const ThrowableValue>(
        name(), textField(values, 1, "Throwable.detailMessage"), causeIsSelf, std::move(cause),
        std::move(stackTrace), std::move(suppressed));
}

}  // namespace

void addFailureClasses(os::BasicCatalog& catalog) {
    catalog.accept(throwable())
        .accept(exception())
        .accept(runtimeException())
        .accept(stackTraceElement())
        .accept(stackTraceArray())
        .accept(arrayList())
        .accept(unmodifiableCollection())
        .accept(unmodifiableList())
        .writeOnly(typeid(ThrowableValue), runtimeException());
}

}  // namespace connector::api::v1::stream::bindings
