// Nembra.java — the Java side of the manifest's native methods, as the manifest's tests use it.
//
//   java com.vormil.nembra.Nembra <libNembra.so> <method> <manifest path> [<product id>]
//
// Arguments and results are written with Java-style "backslash u" hex escapes for every character outside printable
// ASCII, so that no console encoding takes part. Prints "length=<n>" and then one line
// "[<element>]" per element; "null" when the method returned null.
package com.vormil.nembra;

public class Nembra {
    static native String[] NativeGetInstalledProductIDs(String dbpath);
    static native String[] NativeGetProductInstanceIDs(String dbpath, String productId);
    static native String[] NativeGetProductDUIDs(String dbpath, String productId);
    static native String[] NativeGetProductFeatureIDs(String dbpath, String productId);
    static native String[] NativeRunSqlQuery(String dbpath, String query);

    static String unescape(String text) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < text.length(); ++i) {
            if (text.startsWith("\\u", i) && i + 6 <= text.length()) {
                out.append((char) Integer.parseInt(text.substring(i + 2, i + 6), 16));
                i += 5;
            } else {
                out.append(text.charAt(i));
            }
        }
        return out.toString();
    }

    static String escape(String text) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < text.length(); ++i) {
            char c = text.charAt(i);
            if (c >= 0x20 && c < 0x7f && c != '\\') out.append(c);
            else out.append(String.format("\\u%04x", (int) c));
        }
        return out.toString();
    }

    public static void main(String[] args) {
        System.load(args[0]);
        String path = args[2].equals("-") ? null : unescape(args[2]);
        String product = args.length > 3 ? unescape(args[3]) : null;
        String[] result;
        switch (args[1]) {
            case "products": result = NativeGetInstalledProductIDs(path); break;
            case "instances": result = NativeGetProductInstanceIDs(path, product); break;
            case "dus": result = NativeGetProductDUIDs(path, product); break;
            case "features": result = NativeGetProductFeatureIDs(path, product); break;
            case "sql": result = NativeRunSqlQuery(path, product); break;
            default: throw new IllegalArgumentException(args[1]);
        }
        if (result == null) {
            System.out.println("null");
            return;
        }
        System.out.println("length=" + result.length);
        for (String element : result) System.out.println("[" + escape(element) + "]");
    }
}
