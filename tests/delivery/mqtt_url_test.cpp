// SPDX-License-Identifier: Apache-2.0
#include "records/mqtt_url.h"

#include <gtest/gtest.h>

#include "records/delivery_settings.h"

TEST(MqttUrl, TakesEveryFormOfTheUrl) {
    std::string error;
    auto plain = ParseMqttUrl("mqtt://broker.factory.lan/plant1/line2", error);
    ASSERT_TRUE(plain) << error;
    EXPECT_FALSE(plain->tls);
    EXPECT_EQ(plain->host, "broker.factory.lan");
    EXPECT_EQ(plain->port, 1883);
    EXPECT_EQ(plain->user, "");
    EXPECT_EQ(plain->prefix, "plant1/line2");

    auto tls = ParseMqttUrl("mqtts://bench7@10.0.0.5:9883/vexlor/", error);
    ASSERT_TRUE(tls) << error;
    EXPECT_TRUE(tls->tls);
    EXPECT_EQ(tls->user, "bench7");
    EXPECT_EQ(tls->host, "10.0.0.5");
    EXPECT_EQ(tls->port, 9883);
    EXPECT_EQ(tls->prefix, "vexlor");
    EXPECT_EQ(tls->Text(), "mqtts://bench7@10.0.0.5:9883/vexlor");

    auto v6 = ParseMqttUrl("mqtts://[fd00::1]/records", error);
    ASSERT_TRUE(v6) << error;
    EXPECT_EQ(v6->host, "fd00::1");
    EXPECT_EQ(v6->port, 8883);
    EXPECT_EQ(v6->Text(), "mqtts://[fd00::1]:8883/records");
}

TEST(MqttUrl, RefusesWhatNamesNoBrokerOrTopic) {
    const char* bad[] = {
        "",
        "http://broker/records",        // another scheme
        "mqtt://broker",                // no topic prefix
        "mqtt://broker/",               // an empty one
        "mqtt:///records",              // no host
        "mqtt://broker:0/records",      // port out of range
        "mqtt://broker:65536/records",  //
        "mqtt://broker:12ab/records",   //
        "mqtt://broker:/records",       //
        "mqtt://user:secret@broker/r",  // a password in the URL
        "mqtt://@broker/r",             // an empty user
        "mqtt://broker/plant/#",        // wildcards
        "mqtt://broker/plant/+/x",      //
        "mqtt://broker/a//b",           // an empty level
        "mqtt://bro ker/records",       // not a host name
        "mqtt://[fd00::1/records",      // an unclosed IPv6 address
        "mqtt://broker/rec\nords",      // a control character
    };
    for (const char* url : bad) {
        std::string error;
        EXPECT_FALSE(ParseMqttUrl(url, error)) << url;
        EXPECT_NE(error.find("expected mqtt://"), std::string::npos) << url << ": " << error;
    }
    std::string error;
    ParseMqttUrl("mqtt://user:secret@broker/r", error);
    EXPECT_NE(error.find("VEXLOR_MQTT_PASSWORD"), std::string::npos) << error;
}

TEST(MqttUrl, TopicHasOneLevelForTheHostAndOneForThePort) {
    std::string error;
    const MqttTarget target = *ParseMqttUrl("mqtt://b/factory/records", error);
    EXPECT_EQ(RecordTopic(target, "bench-07", "/dev/ttyUSB0"), "factory/records/bench-07/ttyUSB0");
    EXPECT_EQ(RecordTopic(target, "bench-07", "COM3"), "factory/records/bench-07/COM3");
    EXPECT_EQ(RecordTopic(target, "bench-07", "\\\\.\\COM12"), "factory/records/bench-07/COM12");
    // Nothing from a name may add a level or act as a wildcard.
    EXPECT_EQ(RecordTopic(target, "a/b+#", "x\ty"), "factory/records/a_b__/x_y");
    EXPECT_EQ(RecordTopic(target, "", "/dev/"), "factory/records/_/_");
    // UTF-8 stays; what a broker would refuse does not.
    EXPECT_EQ(RecordTopic(target, "\xE5\xB7\xA5\xE4\xBD\x9C\xE7\xAB\x99", "COM3"),
              "factory/records/\xE5\xB7\xA5\xE4\xBD\x9C\xE7\xAB\x99/COM3");
    EXPECT_EQ(RecordTopic(target, "bench\xFF\xC2\x85", "COM\x7F"), "factory/records/bench__/COM_");
}

TEST(MqttUrl, ConnectionTakesThePasswordFromTheEnvironment) {
    ::setenv(kMqttPasswordVariable, "s3cret", 1);
    std::string error;
    auto connection = MakeMqttConnection({"mqtts://bench@broker/records", "/etc/ca.pem"}, error);
    ::unsetenv(kMqttPasswordVariable);
    ASSERT_TRUE(connection) << error;
    EXPECT_EQ(connection->password, "s3cret");
    EXPECT_EQ(connection->caFile, "/etc/ca.pem");
    // A CA file says TLS is meant: with mqtt:// it would silently go unused.
    EXPECT_FALSE(MakeMqttConnection({"mqtt://broker/records", "/etc/ca.pem"}, error));
    EXPECT_NE(error.find("mqtts://"), std::string::npos) << error;
}
