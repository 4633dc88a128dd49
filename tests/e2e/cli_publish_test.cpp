// SPDX-License-Identifier: Apache-2.0
// Publishing through the real program: a download's record goes to the broker as the run ends,
// or waits in the store while the broker refuses it, and --publish-pending sends what waits.
#include <memory>

#include "cli_rig.h"
#include "mqtt_broker.h"
#include "mqtt_listener.h"
#include "records/mqtt_url.h"

namespace {

// The value of a JSON text field key ("" when absent).
std::string Field(const std::string& json, const std::string& key) {
    const std::string head = "\"" + key + "\":\"";
    const size_t at = json.find(head);
    if (at == std::string::npos) return std::string();
    const size_t start = at + head.size();
    return json.substr(start, json.find('"', start) - start);
}

class CliPublishTest : public CliDownloadTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.Start()) << broker.Error();
        listener = std::make_unique<MqttListener>(broker.ListenerPort(), "factory/#", "bench7", "right");
        ASSERT_TRUE(listener->Start()) << listener->Error();
        url = broker.Url("factory", "bench7");
    }
    void Password(const std::string& password) { extraEnvironment = {"VEXLOR_MQTT_PASSWORD=" + password}; }
    // The record --history gives, as JSON.
    std::string StoredRecord() {
        EXPECT_EQ(Run({"--cli", "--history", "--json"}), 0) << Errors();
        return Output();
    }

    MqttBroker broker{{.tls = false, .user = "bench7", .password = "right"}};
    std::unique_ptr<MqttListener> listener;  // the factory's receiver
    std::string url;
};

TEST_F(CliPublishTest, ADownloadsRecordReachesTheBrokerAsTheRunEnds) {
    Prepare(0x20201, {"--mode", "diag"});
    Password("right");
    ASSERT_EQ(Run({"--cli", "--port", DownloadRig::kPort, "--publish", url}), 0) << Errors();
    const auto messages = listener->WaitFor(1, 5000);
    ASSERT_EQ(messages.size(), 1u) << Errors();
    const std::string stored = StoredRecord();
    EXPECT_EQ(Field(messages[0].payload, "record_id"), Field(stored, "record_id"));
    EXPECT_EQ(Field(messages[0].payload, "hash"), Field(stored, "hash"));
    EXPECT_EQ(messages[0].topic, "factory/" + TopicLevel(Field(stored, "station")) + "/" + DownloadRig::kPort);
    EXPECT_EQ(messages[0].qos, 1);
    EXPECT_FALSE(messages[0].retained);
    // Nothing is left to send.
    ASSERT_EQ(Run({"--cli", "--publish-pending", "--publish", url}), 0) << Errors();
    EXPECT_NE(Output().find("0 records sent to " + url), std::string::npos) << Output();
}

TEST_F(CliPublishTest, ARefusedLoginHoldsUpNoRunAndTheRecordWaitsForPublishPending) {
    Prepare(0x20201, {"--mode", "diag"});
    Password("wrong");
    ASSERT_EQ(Run({"--cli", "--port", DownloadRig::kPort, "--publish", url}), 0) << Errors();
    EXPECT_NE(Errors().find("refused the login"), std::string::npos) << Errors();
    EXPECT_NE(Errors().find("1 records wait in the store"), std::string::npos) << Errors();

    EXPECT_EQ(Run({"--cli", "--publish-pending", "--publish", url}), 11);
    EXPECT_NE(Errors().find("refused the login"), std::string::npos) << Errors();
    EXPECT_EQ(Run({"--cli", "--publish-pending", "--publish", "mqtt://bench7:right@host/x"}), 2);
    EXPECT_NE(Errors().find("VEXLOR_MQTT_PASSWORD"), std::string::npos) << Errors();
    EXPECT_TRUE(listener->WaitFor(1, 200).empty());

    Password("right");
    ASSERT_EQ(Run({"--cli", "--publish-pending", "--publish", url}), 0) << Errors();
    EXPECT_NE(Output().find("1 records sent to " + url), std::string::npos) << Output();
    const auto messages = listener->WaitFor(1, 5000);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(Field(messages[0].payload, "record_id"), Field(StoredRecord(), "record_id"));

    // A broker that is gone is told, with what still waits.
    broker.Stop();
    EXPECT_EQ(Run({"--cli", "--publish-pending", "--publish", url}), 11);
    EXPECT_NE(Errors().find("cannot be reached"), std::string::npos) << Errors();
    EXPECT_NE(Errors().find("0 records wait"), std::string::npos) << Errors();
}

}  // namespace
