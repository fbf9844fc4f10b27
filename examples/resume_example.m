% RESUME_EXAMPLE  Continue a run from its output file.
%
% The first run writes its settings, statistics and final pool to first.ovl. Turning its
% report section headers into input section headers ("# Pool " becomes "# Ovelo v1.0 Pool",
% as scripts/output_to_input does) makes it an input file: loaded with 'load', it brings back
% the settings, the final pool and the generation number, so the second run goes on from
% generation 40 to 70. Bit genes are written exactly, so the resumed pool is the saved one.

first = {'defaults',          '';
         'length',            48;
         'population',        30;
         'generations',       40;
         'seed',              2;
         'output_file',       'first.ovl';
         'report_final_pool', 'on';
         'progress_interval', 0};
[best1, record1] = tarnel('count_ones', first);

text = fileread('first.ovl');
text = regexprep(text, '^# (Configuration|Statistics|ScaleFactors|Pool|Pool \(ranked\)) ?(\r?)$', ...
                 '# Ovelo v1.0 $1$2', 'lineanchors');
out = fopen('resume.ovl', 'w');
fwrite(out, text);
fclose(out);

% The settings of the file come first and the rows after 'load' win over them.
second = {'load',        'resume.ovl';
          'output_file', 'second.ovl';
          'generations', 30};
[best2, record2] = tarnel('count_ones', second);

fprintf('first run:  generations %d to %d, best %g ones of 48\n', record1(1, 1), record1(end, 1), record1(end, 2));
fprintf('second run: generations %d to %d, best %g ones of 48\n', record2(1, 1), record2(end, 1), record2(end, 2));

assert(record1(end, 1) == 40 && record2(1, 1) == 41 && record2(end, 1) == 70, ...
       'the resumed run did not go on from generation 40: %d ... %d', record2(1, 1), record2(end, 1));
% Elitism keeps the best member, so the resumed run starts from the first run's best.
assert(record2(1, 2) >= record1(end, 2), 'the resumed pool lost its best: %g < %g', record2(1, 2), record1(end, 2));
assert(record2(end, 2) > record1(end, 2), 'the second run found nothing better: %g', record2(end, 2));
assert(exist('second.ovl', 'file') == 2, 'the second run wrote no second.ovl');
