// The Java side of the Java bridge benchmark: loops of traces through the natives and of calls
// of a native that does nothing.
package com.quenex.tralvo;

import com.quenex.tralvo.NativeMethods.Version_4_0;

public class BenchJava {
    static native void noop();

    static long device;
    static long text;

    /** Loads the library and makes a device writing plain files to `logdir`. */
    public static void setup(String library, String logdir) {
        System.load(library);
        Version_4_0.init_00000001();
        Config c = Version_4_0.deviceAdmin_config_D0229CA6(Version_4_0.device_createMainDevice_00000001());
        long info = Version_4_0.deviceInfo_create_BB7C65F7(0, "javabench", "", false, 60000, "");
        long config = Version_4_0.config_create_BAB68345(1000000, 0, false, true, "log", logdir, c.displayMask,
            c.widths[0], c.widths[1], c.widths[2], c.widths[3], c.widths[4], "", "", false, 1, c.assignMask, 3, 1);
        long state = Version_4_0.state_create_32B177A5(info, config);
        device = Version_4_0.device_create_2D24C608(state);
        text = Version_4_0.string_create_94705800("bench");
    }

    public static void traces(int n) {
        for (int i = 0; i < n; ++i) Version_4_0.traceWithEmptyAt_EE7DC5E0(3, device, text, "benchmark record of the run");
    }

    public static void noops(int n) {
        for (int i = 0; i < n; ++i) noop();
    }

    public static void teardown() { Version_4_0.device_delete_D0229CA6(device); }
}
