import com.corvanta.connector.api.v1.TaskResponse;
import java.io.ByteArrayInputStream;
import java.io.ObjectInputStream;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * Reads each file named on the command line as one binary response frame of the server link,
 * with the JDK's ObjectInputStream, and prints one line per frame:
 * "id state progress data-class [message]". Fails when a frame holds anything after the response.
 */
public final class ResponseFrames {
    public static void main(String[] args) throws Exception {
        for (String file : args) {
            byte[] frame = Files.readAllBytes(Path.of(file));
            try (ObjectInputStream in = new ObjectInputStream(new ByteArrayInputStream(frame))) {
                TaskResponse response = (TaskResponse) in.readObject();
                if (in.read() != -1) throw new IllegalStateException("bytes after the response");
                String data = response.data == null ? "null" : response.data.getClass().getName();
                if (response.data instanceof Throwable)
                    data += " " + ((Throwable) response.data).getMessage();
                System.out.println(response.id + " " + response.state.name + " " + response.progress
                        + " " + data);
            }
        }
    }
}
