// RecordingJar.java — a Java archive that stands for the product's Java tools in tests (the agent
// lookup, the logon check, the logon token). It records how it was run and answers as the test
// chooses, through its environment:
//   ZAVREL_TEST_JAR_REPORT  file it writes (replaced on each run): "jar:" and its archive's path,
//                           one "arg:" line per argument, "stdin:" and what it read on standard
//                           input to the end, "cwd:" and its working folder; texts escaped as
//                           \\, \n, \r, \xHH for other control characters
//   ZAVREL_TEST_JAR_OUT     text it prints on standard output (escapes \n, \r, \\ read)
//   ZAVREL_TEST_JAR_ERR     text it prints on standard error (same escapes)
//   ZAVREL_TEST_JAR_EXIT    its exit code (0 when unset)
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;

public final class RecordingJar {
    private RecordingJar() {}

    private static String escape(String text) {
        StringBuilder out = new StringBuilder();
        for (char c : text.toCharArray()) {
            if (c == '\\') out.append("\\\\");
            else if (c == '\n') out.append("\\n");
            else if (c == '\r') out.append("\\r");
            else if (c < 0x20) out.append(String.format("\\x%02X", (int) c));
            else out.append(c);
        }
        return out.toString();
    }

    private static String unescape(String text) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < text.length(); ++i) {
            char c = text.charAt(i);
            if (c == '\\' && i + 1 < text.length()) {
                char next = text.charAt(++i);
                out.append(next == 'n' ? '\n' : next == 'r' ? '\r' : next);
            } else {
                out.append(c);
            }
        }
        return out.toString();
    }

    private static byte[] readAll(InputStream in) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        byte[] buffer = new byte[4096];
        for (int n; (n = in.read(buffer)) > 0;) bytes.write(buffer, 0, n);
        return bytes.toByteArray();
    }

    private static void write(OutputStream stream, String text) throws IOException {
        stream.write(unescape(text).getBytes(StandardCharsets.UTF_8));
        stream.flush();
    }

    public static void main(String[] args) throws Exception {
        String input = new String(readAll(System.in), StandardCharsets.UTF_8);
        String report = System.getenv("ZAVREL_TEST_JAR_REPORT");
        if (report != null && !report.isEmpty()) {
            StringBuilder lines = new StringBuilder();
            String jar = new File(RecordingJar.class.getProtectionDomain().getCodeSource().getLocation().toURI()).getPath();
            lines.append("jar:").append(escape(jar)).append('\n');
            for (String arg : args) lines.append("arg:").append(escape(arg)).append('\n');
            lines.append("stdin:").append(escape(input)).append('\n');
            lines.append("cwd:").append(escape(System.getProperty("user.dir"))).append('\n');
            try (FileOutputStream file = new FileOutputStream(report)) {
                file.write(lines.toString().getBytes(StandardCharsets.UTF_8));
            }
        }
        String out = System.getenv("ZAVREL_TEST_JAR_OUT");
        if (out != null) write(System.out, out);
        String err = System.getenv("ZAVREL_TEST_JAR_ERR");
        if (err != null) write(System.err, err);
        String exit = System.getenv("ZAVREL_TEST_JAR_EXIT");
        System.exit(exit == null || exit.isEmpty() ? 0 : Integer.parseInt(exit));
    }
}
