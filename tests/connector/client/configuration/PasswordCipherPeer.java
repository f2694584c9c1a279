// The JDK's own PBKDF2 and AES, as a second implementation of the password cipher.
// Arguments: encrypt|decrypt, pass phrase as hex of its UTF-8 bytes, salt as hex of its bytes,
// then one text per value: hex of the plain bytes to encrypt, or Base64 to decrypt.
// Prints one line per value: the Base64 cipher text, the hex of the plain bytes, or FAIL.
import java.nio.charset.StandardCharsets;
import java.util.Base64;
import java.util.HexFormat;
import javax.crypto.Cipher;
import javax.crypto.SecretKeyFactory;
import javax.crypto.spec.PBEKeySpec;
import javax.crypto.spec.SecretKeySpec;

public final class PasswordCipherPeer {
    public static void main(String[] args) throws Exception {
        HexFormat hex = HexFormat.of();
        char[] passPhrase = new String(hex.parseHex(args[1]), StandardCharsets.UTF_8).toCharArray();
        byte[] salt = hex.parseHex(args[2]);
        byte[] key = SecretKeyFactory.getInstance("PBKDF2WithHmacSHA256")
                .generateSecret(new PBEKeySpec(passPhrase, salt, 65536, 256))
                .getEncoded();
        SecretKeySpec secretKey = new SecretKeySpec(key, "AES");
        Cipher cipher = Cipher.getInstance("AES/ECB/PKCS5Padding");
        for (int i = 3; i < args.length; i++) {
            if (args[0].equals("encrypt")) {
                cipher.init(Cipher.ENCRYPT_MODE, secretKey);
                byte[] encrypted = cipher.doFinal(hex.parseHex(args[i]));
                System.out.println(Base64.getEncoder().encodeToString(encrypted));
            } else {
                try {
                    cipher.init(Cipher.DECRYPT_MODE, secretKey);
                    System.out.println(hex.formatHex(cipher.doFinal(Base64.getDecoder().decode(args[i]))));
                } catch (Exception e) {
                    System.out.println("FAIL");
                }
            }
        }
    }
}
